// The cost of one 180-second recorded run on its way to the server and back: JSON text, compression at the
// level the game uses, inflation and reading. Prints the sizes as counters.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "engine/base/Ref.h"
#include "game/match/LevelDataProxy.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"

namespace {

// A plausible run: the hero swings on ropes across the level for 180 s, sampled every 100 ms, with rope
// shots and releases, pushes, rope length changes and a few stars.
StampData* makeRun() {
    auto* run = StampData::create();
    // Keeps the run alive through the drain at the end of this function; the caller takes over
    // this reference.
    run->retain();
    run->addConfigStamp(true, false, true);
    for (int i = 0; i < 1800; ++i) {
        // Sampling is slightly uneven: i = 6 gives 0.706 s and i = 7 gives 0.8 s, a step of 94 ms.
        // The jitter stays under 7 ms, so the times still rise, ending at 180 s.
        const float t = 0.1f * float(i + 1) + 0.001f * float(i % 7);
        const float phase = t * 1.7f;
        // The second vector is the derivative of the swing in the first: 6 * 1.7 = 10.2 and 3 *
        // 1.7 = 5.1. The slow climb of 0.05 per second is left out of it.
        run->addStateStamp(t, b2Vec2(6.0f * std::sin(phase), 2.0f + 0.05f * t + 3.0f * std::cos(phase)),
                           b2Vec2(10.2f * std::cos(phase), -5.1f * std::sin(phase)), 0.8f * std::sin(t));
    }
    for (int i = 0; i < 120; ++i) {
        const float t = 1.5f * float(i) + 0.25f;
        // Even stamps shoot and odd ones release, with kReleaseY as the mark of a release: a shot
        // at 0.25 s is let go at 1.75 s.
        if (i % 2 == 0)
            run->addRopeStamp(t, b2Vec2(std::sin(t) * 6.0f, 2.0f + 0.05f * t),
                              b2Vec2(std::cos(t) * 4.0f, 9.5f));
        else
            run->addRopeStamp(t, b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
    }
    for (int i = 0; i < 150; ++i) {
        const float t = 1.2f * float(i) + 0.4f;
        run->addForceStamp(t, b2Vec2(30.0f * std::cos(t), 45.0f * std::sin(t)));
    }
    for (int i = 0; i < 100; ++i)
        run->addRopeLengthStamp(1.8f * float(i) + 0.3f, 3.0f + std::fabs(std::sin(float(i))));
    for (int i = 0; i < 12; ++i) {
        const float t = 15.0f * float(i) + 2.0f;
        const std::string star = "star_" + std::to_string(i % 3) + "_A";
        run->addStarStamp(t, StampData::StarStamp::Created, star);
        run->addStarStamp(t + 4.0f, StampData::StarStamp::Grabbed, star);
        // Every fourth star also scores: i = 3 is created at 47 s, grabbed at 51 s and scored at
        // 56 s.
        if (i % 4 == 3) run->addStarStamp(t + 9.0f, StampData::StarStamp::Scored, "0");
    }
    run->invert();
    engine::AutoreleasePool::shared().drain();
    return run;
}

StampData* sharedRun() {
    // Made on first use and held until the process ends, so the benchmarks here share one run and
    // must not release it.
    static StampData* run = makeRun();
    return run;
}

void ToJsonString(benchmark::State& state) {
    StampData* run = sharedRun();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string text = run->toJsonText();
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["json_bytes"] = double(bytes);
}
BENCHMARK(ToJsonString)->Unit(benchmark::kMicrosecond);

void FromJsonString(benchmark::State& state) {
    // Written before the loop, so only the reading is timed.
    const std::string text = sharedRun()->toJsonText();
    auto* run = StampData::create();
    // One record is read into on every pass, so it needs a reference of its own beyond the pool's.
    run->retain();
    for (auto _ : state) {
        run->fromJsonText(text);
        benchmark::DoNotOptimize(run->getStateStamps().data());
    }
    // Has to be read before the release below, which gives up this function's hold on the record.
    state.counters["state_stamps"] = double(run->getStateStamps().size());
    run->release();
    engine::AutoreleasePool::shared().drain();
}
BENCHMARK(FromJsonString)->Unit(benchmark::kMicrosecond);

void Compress(benchmark::State& state) {
    const std::string text = sharedRun()->toJsonText();
    size_t bytes = 0;
    for (auto _ : state) {
        std::string packed = Utils::compress_string(text, LevelDataProxy::kCompressionLevel);
        bytes = packed.size();
        benchmark::DoNotOptimize(packed);
    }
    state.counters["compressed_bytes"] = double(bytes);
    // Input size over packed size, so higher is better: 200 KB packed into 50 KB gives 4.
    state.counters["ratio"] = double(text.size()) / double(bytes);
}
BENCHMARK(Compress)->Unit(benchmark::kMicrosecond);

void Inflate(benchmark::State& state) {
    const std::string packed =
        Utils::compress_string(sharedRun()->toJsonText(), LevelDataProxy::kCompressionLevel);
    for (auto _ : state) {
        // The length is passed along because packed bytes can contain zeros, which would cut a C
        // string short.
        std::string text = Utils::decompress_string(packed.data(), packed.size());
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(Inflate)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
