// OpenAL Soft has no sound device here, so these tests make it write its mix to a WAV file (the "wave"
// backend, mono 16-bit) and measure the file with sox. The backend mixes in real time, so a test waits for
// the sound to play and closes the device (`end`) to finish the file.
#include "engine/audio/OpenALAudioEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string fixture(const std::string& name) {
    return std::string(AUDIO_FIXTURES) + "/" + name;
}

void waitSeconds(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// The WAV file this process's OpenAL writes to. OpenAL Soft reads its configuration once, at the first
// device it opens, so the file is chosen once per process.
fs::path& mixDirectory() {
    // Held in a function because the exit handler below is a lambda without captures and needs
    // another way to reach the path.
    static fs::path dir;
    return dir;
}

// The first call creates the directory, writes the configuration and sets the environment; later
// calls return the same path. It must run before any device is opened, or the settings come too
// late.
const fs::path& mixFile() {
    static const fs::path file = [] {
        // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/pendula-audio-XXXXXX";
        fs::path dir = mkdtemp(pattern);
        // Removed when the test program ends (the device may write to it until then).
        mixDirectory() = dir;
        // Registered after mixDirectory has built its static path. Exit handlers and static
        // destructors run in reverse order, so the path still exists when this handler uses it.
        std::atexit([] {
            // With an error code, remove_all reports a failed removal here instead of throwing
            // during exit.
            std::error_code ignored;
            fs::remove_all(mixDirectory(), ignored);
        });
        fs::path wav = dir / "mix.wav";
        fs::path conf = dir / "alsoft.conf";
        // The temporary stream closes at the end of this statement, so the configuration is fully
        // on disk before the variables point to it.
        std::ofstream(conf) << "[wave]\nfile = " << wav.string()
                            << "\nchannels = mono\nsample-type = int16\n";
        setenv("ALSOFT_DRIVERS", "wave", 1);
        setenv("ALSOFT_CONF", conf.c_str(), 1);
        setenv("ALSOFT_LOGLEVEL", "0", 1);
        return wav;
    }();
    return file;
}

// What `sox FILE -n stat` says of a mix.
struct MixStats {
    // Minus one marks a figure that could not be read from the output of sox.
    double seconds = -1;
    double maxAmplitude = -1;
    double rms = -1;
};

MixStats measure(const fs::path& wav) {
    // sox prints its statistics to the error stream, which popen does not capture unless it is
    // redirected.
    std::string command = "sox '" + wav.string() + "' -n stat 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    std::string text;
    char line[256];
    while (pipe && fgets(line, sizeof line, pipe)) text += line;
    if (pipe) pclose(pipe);
    // The name is used as a regular expression, not as plain text, so parentheses are escaped by
    // the caller and \s+ spans the padding within a label. From "Length (seconds):      0.450000"
    // the captured group gives 0.45.
    auto field = [&](const char* name) {
        std::smatch m;
        std::regex re(std::string(name) + R"(:\s+([-0-9.e]+))");
        return std::regex_search(text, m, re) ? std::stod(m[1]) : -1.0;
    };
    return MixStats{field(R"(Length \(seconds\))"), field("Maximum amplitude"), field(R"(RMS\s+amplitude)")};
}

class OpenALAudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine member is built before SetUp runs, so the environment is ready only for a
        // device opened from here on. Removing the old mix keeps a test from measuring the sound
        // of the one before it.
        mixFile();
        fs::remove(mixFile());
    }
    engine::OpenALAudioEngine audio;
};

struct VolumeCase {
    const char* name;
    float startVolume;
    float laterVolume;  // set right after the start; negative: left alone
    bool loud;
};

class OpenALVolume : public OpenALAudioEngineTest, public ::testing::WithParamInterface<VolumeCase> {};

TEST_P(OpenALVolume, TheMixIsLoudOrSilentAsTheVolumeSays) {
    const VolumeCase& c = GetParam();
    int id = audio.play(fixture("beep.ogg"), false, c.startVolume);
    ASSERT_NE(id, engine::AudioEngine::kInvalidId);
    if (c.laterVolume >= 0) audio.setVolume(id, c.laterVolume);
    // The beep lasts 0.3 s, which leaves 0.15 s for the device to start and the last samples to be
    // mixed.
    waitSeconds(0.45);
    audio.end();

    MixStats stats = measure(mixFile());
    // This has to come first: a failed measurement gives -1 for the amplitude too, which would
    // pass as silence below.
    ASSERT_GT(stats.seconds, 0.3) << "the mix covers the whole beep";
    if (c.loud) {
        EXPECT_GT(stats.maxAmplitude, 0.3);
        EXPECT_GT(stats.rms, 0.1);
    } else {
        // This is about 33 steps of a 16-bit sample, so even a short burst before setVolume takes
        // hold would fail the TurnedDown case.
        EXPECT_LT(stats.maxAmplitude, 0.001);
    }
}

INSTANTIATE_TEST_SUITE_P(Volumes, OpenALVolume,
                         ::testing::Values(VolumeCase{"FullVolume", 1.0f, -1.0f, true},
                                           VolumeCase{"Zero", 0.0f, -1.0f, false},
                                           VolumeCase{"TurnedDown", 1.0f, 0.0f, false},
                                           VolumeCase{"TurnedUp", 0.0f, 1.0f, true},
                                           VolumeCase{"ClampedAboveOne", 7.0f, -1.0f, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OpenALAudioEngineTest, ALoopingTracksPositionCanBeReadAndSet) {
    int id = audio.play(fixture("loop.ogg"), true, 0.5f);
    ASSERT_NE(id, engine::AudioEngine::kInvalidId);
    waitSeconds(0.3);
    float played = audio.getCurrentTime(id);
    EXPECT_GT(played, 0.1f);
    // The track is 2 s long, so after a 0.3 s wait the position is still in the first round, with
    // room for a slow machine.
    EXPECT_LT(played, 1.5f);

    ASSERT_TRUE(audio.setCurrentTime(id, 1.9f));
    EXPECT_NEAR(audio.getCurrentTime(id), 1.9f, 0.05f);
    // From 1.9 the track runs 0.1 s to its end and about 0.3 s into the next round, which falls
    // between the two bounds below.
    waitSeconds(0.4);
    float wrapped = audio.getCurrentTime(id);
    EXPECT_LT(wrapped, 1.0f) << "the track went round to its start and kept playing";
    EXPECT_GT(wrapped, 0.05f);

    // Two whole rounds of 2 s are taken off 4.5, which leaves 0.5.
    ASSERT_TRUE(audio.setCurrentTime(id, 4.5f)) << "a looping track wraps a position past its end";
    EXPECT_NEAR(audio.getCurrentTime(id), 0.5f, 0.05f);
    EXPECT_FALSE(audio.setCurrentTime(id, -1.0f));
}

TEST_F(OpenALAudioEngineTest, AFinishedOneShotReadsAsNoPlayback) {
    int id = audio.play(fixture("beep.ogg"), false, 1.0f);
    ASSERT_NE(id, engine::AudioEngine::kInvalidId);
    // The beep ends at 0.3 s. The refused seek leaves the playback alive, as the next one
    // succeeds.
    EXPECT_FALSE(audio.setCurrentTime(id, 0.5f)) << "past the end of a one-shot";
    EXPECT_TRUE(audio.setCurrentTime(id, 0.1f));
    // From 0.1 only 0.2 s remain, so the one-shot has ended by itself when the wait is over.
    waitSeconds(0.4);
    EXPECT_EQ(audio.getCurrentTime(id), 0.0f);
    EXPECT_FALSE(audio.setCurrentTime(id, 0.1f));
    // Stopping an id that has already finished is allowed.
    audio.stop(id);
    int next = audio.play(fixture("beep.ogg"), false, 1.0f);
    EXPECT_NE(next, id) << "ids are not reused";
}

TEST_F(OpenALAudioEngineTest, PauseAllHoldsPositionsAndResumeAllGoesOn) {
    int id = audio.play(fixture("loop.ogg"), true, 0.2f);
    waitSeconds(0.2);
    audio.pauseAll();
    float paused = audio.getCurrentTime(id);
    waitSeconds(0.3);
    // A track that kept running would be about 0.3 s further on, far outside this tolerance.
    EXPECT_NEAR(audio.getCurrentTime(id), paused, 0.001f);
    int late = audio.play(fixture("loop.ogg"), true, 0.2f);
    ASSERT_TRUE(audio.setCurrentTime(late, 0.5f)) << "a playback started while paused can be moved";
    waitSeconds(0.3);
    EXPECT_NEAR(audio.getCurrentTime(late), 0.5f, 0.001f) << "started while paused: it waits too";
    audio.resumeAll();
    waitSeconds(0.3);
    // Half of the 0.3 s wait is enough to prove movement, and the rest absorbs delays in
    // scheduling and mixing.
    EXPECT_GT(audio.getCurrentTime(id), paused + 0.15f);
    EXPECT_GT(audio.getCurrentTime(late), 0.65f);
}

TEST_F(OpenALAudioEngineTest, StopAndStopAllEndPlaybacks) {
    int a = audio.play(fixture("loop.ogg"), true, 0.2f);
    // The same file as the first playback, to show that stopping one id leaves another playback of
    // that sound running.
    int b = audio.play(fixture("loop.ogg"), true, 0.2f);
    // Looped although it is short, so that it can't end by itself and its zero position below
    // comes from stopAll.
    int c = audio.play(fixture("beep.ogg"), true, 0.2f);
    waitSeconds(0.1);
    audio.stop(a);
    EXPECT_EQ(audio.getCurrentTime(a), 0.0f);
    EXPECT_GT(audio.getCurrentTime(b), 0.0f);
    audio.stopAll();
    EXPECT_EQ(audio.getCurrentTime(b), 0.0f);
    EXPECT_EQ(audio.getCurrentTime(c), 0.0f);
    EXPECT_FALSE(audio.setCurrentTime(b, 0.5f));
}

TEST_F(OpenALAudioEngineTest, FilesThatCannotPlayGiveNoIdAndNoIdIsHarmless) {
    // Placed beside the mix so that the exit handler removes it with the directory.
    fs::path bogus = mixFile().parent_path() / "bogus.ogg";
    std::ofstream(bogus) << "this is text, not a sound";
    EXPECT_EQ(audio.play(fixture("missing.ogg"), false, 1.0f), engine::AudioEngine::kInvalidId);
    EXPECT_EQ(audio.play(bogus.string(), false, 1.0f), engine::AudioEngine::kInvalidId);
    EXPECT_FALSE(audio.preload(bogus.string()));
    EXPECT_TRUE(audio.preload(fixture("beep.ogg")));

    const int none = engine::AudioEngine::kInvalidId;
    audio.stop(none);
    audio.setVolume(none, 1.0f);
    EXPECT_EQ(audio.getCurrentTime(none), 0.0f);
    EXPECT_FALSE(audio.setCurrentTime(none, 0.0f));
    // An id that no play has returned reads like the invalid one.
    EXPECT_EQ(audio.getCurrentTime(12345), 0.0f);
}

// Preloads decode off the main thread: a play right after one waits for it, and a file that only looks like
// Ogg fails at its play, not at its preload.
TEST_F(OpenALAudioEngineTest, PreloadedSoundsPlayAndDamagedOnesFailAtTheirPlay) {
    engine::OpenALAudioEngine packaged([](const std::string& path, std::string& bytes) {
        if (path == "fake.ogg") {
            // "OggS" is the marker that opens an Ogg page. It is enough for preload to accept the
            // bytes, while the plain text in the test above is refused at once.
            bytes = "OggS but nothing after it";
            return true;
        }
        std::ifstream in(fixture(path), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return !bytes.empty();
    });
    ASSERT_TRUE(packaged.preload("noise.ogg"));
    ASSERT_TRUE(packaged.preload("beep.ogg"));
    EXPECT_TRUE(packaged.preload("fake.ogg"));
    int id = packaged.play("noise.ogg", true, 0.1f);
    ASSERT_NE(id, engine::AudioEngine::kInvalidId);
    EXPECT_TRUE(packaged.setCurrentTime(id, 3.5f)) << "the whole 4 s track was decoded";
    EXPECT_EQ(packaged.play("fake.ogg", false, 1.0f), engine::AudioEngine::kInvalidId);
    EXPECT_NE(packaged.play("beep.ogg", false, 1.0f), engine::AudioEngine::kInvalidId);
    packaged.end();
}

TEST_F(OpenALAudioEngineTest, SoundsAreReadThroughTheGivenReader) {
    // Declared before the engine whose reader refers to it, so it is destroyed after that engine.
    std::vector<std::string> asked;
    engine::OpenALAudioEngine packaged([&](const std::string& path, std::string& bytes) {
        asked.push_back(path);
        std::ifstream in(fixture(path), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // A missing file leaves the stream failed and the bytes empty, which reports failure; a
        // file that opens counts as read even when it is empty.
        return static_cast<bool>(in) || !bytes.empty();
    });
    EXPECT_NE(packaged.play("beep.ogg", false, 1.0f), engine::AudioEngine::kInvalidId);
    EXPECT_NE(packaged.play("beep.ogg", false, 1.0f), engine::AudioEngine::kInvalidId);
    EXPECT_EQ(asked, std::vector<std::string>{"beep.ogg"}) << "a decoded sound is kept for the next play";
}

}  // namespace
