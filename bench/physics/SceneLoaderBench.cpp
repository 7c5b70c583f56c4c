// Loading a level scene: what a level screen pays before the match (parse, checks, world building).
#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <fstream>
#include <sstream>

#include "engine/physics/RubeScene.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void loadScene(benchmark::State& state, const std::string& path) {
    // The file is read before the loop, so disk time stays out of the figure.
    std::string text = readFile(path);
    // Without text there is nothing to parse, so the benchmark reports an error instead of a
    // meaningless time.
    if (text.empty()) {
        state.SkipWithError(("cannot read " + path).c_str());
        return;
    }
    for (auto _ : state) {
        std::string error;
        // The scene is local to the pass, so giving it up at the end of the pass is timed along
        // with the loading.
        auto scene = engine::RubeScene::fromJson(text, &error);
        benchmark::DoNotOptimize(scene.get());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}

void stepLevel(benchmark::State& state, const std::string& path) {
    std::string error;
    auto scene = engine::RubeScene::fromFile(path, &error);
    if (!scene) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Box2D does not simulate islands in which every body sleeps, so the head is woken to give the
    // steps work to do.
    scene->findBody("head")->SetAwake(true);
    // The world carries over from pass to pass, so the result is a mean over a continuing motion,
    // not one step repeated.
    for (auto _ : state) scene->world()->Step(1.0f / 60.0f, 8, 3);
}

}  // namespace

BENCHMARK_CAPTURE(loadScene, level0, std::string(PENDULA_PACKAGE_DIR) + "/level0.json")
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(loadScene, level2, std::string(PENDULA_PACKAGE_DIR) + "/level2.json")
    ->Unit(benchmark::kMicrosecond);
#ifdef PENDULA_SAMPLE_SCENES
BENCHMARK_CAPTURE(loadScene, dominoTower, std::string(PENDULA_SAMPLE_SCENES) + "/dominoTower.json")
    ->Unit(benchmark::kMillisecond);
#endif
BENCHMARK_CAPTURE(stepLevel, level0, std::string(PENDULA_PACKAGE_DIR) + "/level0.json")
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
