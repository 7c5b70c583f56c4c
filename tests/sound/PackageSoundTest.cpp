// The sound mediator with the game's own sounds: every file it names is in the package and decodes, and
// through OpenAL Soft (its "wave" backend writing the mix to a file, since these machines have no sound
// device) the music and the effects are heard, or not at all when muted. The backend mixes in real time, so
// the frames here are paced by the clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/OggVorbis.h"
#include "engine/audio/OpenALAudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/sound/SoundMediator.h"
#include "tests/data/TempDirectory.h"

namespace {

namespace fs = std::filesystem;

// The WAV file this process's OpenAL writes its mix to (OpenAL reads its configuration once per process).
fs::path& mixDirectory() {
    static fs::path dir;
    return dir;
}

const fs::path& mixFile() {
    static const fs::path file = [] {
        char pattern[] = "/tmp/pendula-sound-XXXXXX";
        const fs::path dir = mkdtemp(pattern);
        // Removed when the test program ends (the device may write to it until then).
        mixDirectory() = dir;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(mixDirectory(), ignored);
        });
        std::ofstream(dir / "alsoft.conf")
            << "[wave]\nfile = " << (dir / "mix.wav").string() << "\nchannels = mono\nsample-type = int16\n";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", (dir / "alsoft.conf").c_str(), 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        return dir / "mix.wav";
    }();
    return file;
}

// "Maximum amplitude" and "RMS amplitude" of `sox FILE -n stat`; -1 when sox cannot read the file.
std::pair<double, double> loudness(const fs::path& wav) {
    FILE* pipe = popen(("sox '" + wav.string() + "' -n stat 2>&1").c_str(), "r");
    std::string text;
    char line[256];
    while (pipe && fgets(line, sizeof line, pipe)) text += line;
    if (pipe) pclose(pipe);
    auto field = [&text](const char* name) {
        std::smatch m;
        return std::regex_search(text, m, std::regex(std::string(name) + R"(:\s+([-0-9.e]+))"))
                   ? std::stod(m[1])
                   : -1.0;
    };
    return {field("Maximum amplitude"), field(R"(RMS\s+amplitude)")};
}

class PackageSound : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameConfig::shared().loadFromText(R"({"sharedKey": "0123456789abcde"})"));
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot(PENDULA_PACKAGE_DIR);
        files->setSearchPaths({"sounds"});
        files->setWritablePath(dir.path());
        Facade::getInstance()->registerProxy(new SettingsProxy());
    }
    void TearDown() override {
        Facade::destroyInstance();
        engine::AudioEngine::setInstance(nullptr);
        engine::Director::getInstance()->getScheduler()->unscheduleAll();
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setSearchPaths({});
        files->setResourceRoot("");
        files->setWritablePath("");
        engine::AutoreleasePool::shared().drain();
    }

    Settings* settings() {
        return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()))
            ->getSettings();
    }

    // Runs frames of 20 ms for `seconds` of real time.
    static void play(float seconds) {
        constexpr float kFrame = 0.02f;
        for (float done = 0; done < seconds; done += kFrame) {
            std::this_thread::sleep_for(std::chrono::duration<float>(kFrame));
            engine::Director::getInstance()->getScheduler()->update(kFrame);
        }
    }

    TempDirectory dir;
};

TEST_F(PackageSound, EveryTrackAndEffectIsInThePackageAndDecodes) {
    auto owned = std::make_unique<engine::NullAudioEngine>();
    engine::NullAudioEngine* audio = owned.get();
    engine::AudioEngine::setInstance(std::move(owned));
    Facade::getInstance()->registerMediator(new SoundMediator());
    ASSERT_EQ(audio->preloaded().size(), 9u);
    for (const std::string& name : audio->preloaded()) {
        const std::string bytes = engine::FileUtils::getInstance()->getStringFromFile(name);
        engine::DecodedSound sound;
        std::string error;
        ASSERT_TRUE(engine::decodeOggVorbis(bytes, sound, error)) << name << ": " << error;
        const bool music = name.rfind("sounds/melody_", 0) == 0;
        EXPECT_GT(sound.duration(), music ? 5.0f : 0.02f) << name;
    }
}

TEST_F(PackageSound, MusicAndEffectsAreHeardUnlessMuted) {
    for (bool muted : {false, true}) {
        SCOPED_TRACE(muted ? "muted" : "on");
        fs::remove(mixFile());
        engine::AudioEngine::setInstance(
            std::make_unique<engine::OpenALAudioEngine>([](const std::string& path, std::string& bytes) {
                bytes = engine::FileUtils::getInstance()->getStringFromFile(path);
                return !bytes.empty();
            }));
        settings()->setMuteMusic(muted);
        settings()->setMuteSound(muted);
        Facade::getInstance()->registerMediator(new SoundMediator());
        Facade::getInstance()->sendNotification("play_background", engine::String::create("melody_1"));
        play(0.8f);
        Facade::getInstance()->sendNotification("play_sound", engine::String::create("ui_click"));
        play(0.3f);
        Facade::getInstance()->removeMediator(SoundMediator::NAME());  // closes the device: the file is whole

        const auto [peak, rms] = loudness(mixFile());
        ASSERT_GE(peak, 0.0) << "no mix was written";
        if (muted) {
            EXPECT_LT(peak, 0.001);
        } else {
            EXPECT_GT(peak, 0.2);
            EXPECT_GT(rms, 0.01);
        }
    }
}

}  // namespace
