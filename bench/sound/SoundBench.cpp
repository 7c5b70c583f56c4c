// The sound mediator's cost: its registration at launch (every track and effect of the package read and
// decoded into OpenAL buffers, OpenAL Soft's "null" output so no device is needed) against the same with
// the in-memory service, and one frame's fade step while two tracks cross-fade.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/OpenALAudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/screens/sound/SoundMediator.h"

namespace {

void usePackage() {
    setenv("ALSOFT_DRIVERS", "null", 1);
    setenv("ALSOFT_LOGLEVEL", "0", 1);
    engine::FileUtils::getInstance()->setResourceRoot(PENDULA_PACKAGE_DIR);
    engine::FileUtils::getInstance()->setSearchPaths({"sounds"});
}

std::unique_ptr<engine::AudioEngine> openAL() {
    return std::make_unique<engine::OpenALAudioEngine>([](const std::string& path, std::string& bytes) {
        bytes = engine::FileUtils::getInstance()->getStringFromFile(path);
        return !bytes.empty();
    });
}

void registerAndRemove(benchmark::State& state, bool real) {
    usePackage();
    for (auto _ : state) {
        engine::AudioEngine::setInstance(real ? openAL() : std::make_unique<engine::NullAudioEngine>());
        Facade::getInstance()->registerMediator(new SoundMediator());
        state.PauseTiming();
        Facade::getInstance()->removeMediator(SoundMediator::NAME());
        engine::AutoreleasePool::shared().drain();
        state.ResumeTiming();
    }
    engine::AudioEngine::setInstance(nullptr);
}

void BM_RegisterWithOpenAL(benchmark::State& state) {
    registerAndRemove(state, true);
}
BENCHMARK(BM_RegisterWithOpenAL)->Unit(benchmark::kMillisecond);

void BM_RegisterInMemory(benchmark::State& state) {
    registerAndRemove(state, false);
}
BENCHMARK(BM_RegisterInMemory)->Unit(benchmark::kMicrosecond);

void BM_FadeStep(benchmark::State& state) {
    usePackage();
    engine::AudioEngine::setInstance(openAL());
    auto* sound = new SoundMediator();
    Facade::getInstance()->registerMediator(sound);
    Facade::getInstance()->sendNotification("play_background", engine::String::create("melody_1"));
    Facade::getInstance()->sendNotification("play_game");
    for (auto _ : state) {
        // Tiny steps keep both tracks fading for the whole run.
        sound->update(1e-9f);
    }
    Facade::getInstance()->removeMediator(SoundMediator::NAME());
    engine::AudioEngine::setInstance(nullptr);
    engine::AutoreleasePool::shared().drain();
}
BENCHMARK(BM_FadeStep)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
