// Verifying runs: the shipped seed runs re-simulated whole, reported as 180-s runs per second of one core;
// and the level's world step alone for as many steps (the hero put back on its run every state stamp), the
// most any re-simulation could do. Single-threaded: per second of CPU is per core.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics/SceneDescription.h"
#include "engine/physics/SceneParser.h"
#include "game/verify/LevelSimulation.h"
#include "game/verify/RunVerifier.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"

namespace {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct Seed {
    int level;
    StampData* run;
    RunClaim claim;
    float seconds;
};

// The seed runs of a level: the beginner's (long), the medium and the fast one.
std::vector<Seed> seeds(int level) {
    std::vector<Seed> out;
    const LevelEntry* entry = LevelManifest::shipped().level(level);
    for (const LevelSeed& seedFile : entry ? entry->seeds : std::vector<LevelSeed>{}) {
        const std::string text = readFile(std::string(PENDULA_SEED_DIR) + "/" + seedFile.file);
        if (text.empty()) continue;
        StampData* run = StampData::create();
        run->retain();
        run->fromJsonText(text);
        RunClaim claim;
        claim.level = level;
        claim.timeMs = 180000;
        for (const auto& s : run->getStarStamps()) {
            if (s.type == StampData::StarStamp::Scored && claim.score < 3 && ++claim.score == 3)
                claim.timeMs = static_cast<int32_t>(s.time * 1000.0f + 0.5f);
        }
        const float seconds = run->getStateStamps().empty() ? 0.0f : run->getStateStamps().back().time;
        out.push_back({level, run, claim, seconds});
    }
    return out;
}

void BM_VerifyRun(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    std::string error;
    const RunVerifier verifier(RunVerifier::readScenes(PENDULA_PACKAGE_DIR, error));
    const std::vector<Seed> runs = seeds(level);
    if (runs.empty() || !verifier.hasLevel(level)) {
        state.SkipWithError("no seed runs or no level scene");
        return;
    }
    double simulated = 0.0;
    for (auto _ : state) {
        for (const Seed& seed : runs) {
            const RunVerdict verdict = verifier.verify(*seed.run, seed.claim);
            if (!verdict.accepted) state.SkipWithError(verdict.reason.c_str());
            benchmark::DoNotOptimize(verdict.maxDeviation);
            simulated += seed.seconds;
        }
    }
    state.counters["match_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["runs_180s_per_s"] = benchmark::Counter(simulated / 180.0, benchmark::Counter::kIsRate);
}

// The world step alone, for the steps of the same runs.
void BM_PhysicsOnly(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    engine::SceneDescription scene;
    std::string error;
    if (!engine::SceneParser::parse(readFile(std::string(PENDULA_PACKAGE_DIR) + "/level" + std::to_string(level) + ".json"),
                                    scene, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::vector<Seed> runs = seeds(level);
    double simulated = 0.0;
    for (auto _ : state) {
        for (const Seed& seed : runs) {
            auto sim = LevelSimulation::create(scene, &error);
            long step = 0;
            for (const auto& s : seed.run->getStateStamps()) {
                const long until = RunVerifier::stepOf(s.time);
                for (; step < until; ++step) sim->step();
                sim->setState(b2Vec2(-s.position.x, s.position.y), b2Vec2(-s.velocity.x, s.velocity.y),
                              -s.angularVelocity);
            }
            simulated += seed.seconds;
        }
    }
    state.counters["match_s_per_s"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["runs_180s_per_s"] = benchmark::Counter(simulated / 180.0, benchmark::Counter::kIsRate);
}

}  // namespace

// Every level the game ships.
void everyLevel(benchmark::internal::Benchmark* bench) {
    for (const LevelEntry& level : LevelManifest::shipped().levels()) bench->Arg(level.id);
}

BENCHMARK(BM_VerifyRun)->Apply(everyLevel)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhysicsOnly)->Apply(everyLevel)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
