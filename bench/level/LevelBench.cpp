// The level world's costs: one drawn match frame (world step, two ropes drawn, sprite sync, camera), a whole
// headless 180-second match with frames back to back (played by the autopilot, and the same match with the
// autopilot's controls played back, which leaves the game's own cost), and the stamp worker's CPU time during
// a 30-second match paced like the game (recording the hero, replaying an opponent).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <box2d/box2d.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/Input.h"
#include "game/level/Target.h"
#include "game/match/HeadlessMatch.h"
#include "game/match/StampWorker.h"
#include "protocol/StampData.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;

HeadlessMatch::Options levelOptions(int level, bool autopilot, bool drawn) {
    HeadlessMatch::Options options;
    options.level = level;
    options.packageDir = PENDULA_PACKAGE_DIR;
    options.autopilot = autopilot;
    options.drawn = drawn;
    return options;
}

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// An opponent's run with what a real one holds per second: ten state stamps, a rope shot and release every
// second, a push every half second, and a rope length for every frame the rope is being shortened.
std::string syntheticRun(float length) {
    StampData* run = StampData::create();
    for (int i = 0; i * 0.1f < length; ++i) {
        const float t = 0.1f * static_cast<float>(i);
        run->addStateStamp(t, b2Vec2(4.6f - 0.01f * static_cast<float>(i % 50), 12.6f), b2Vec2(0.5f, -0.2f),
                           0.0f);
    }
    for (int s = 0; s < static_cast<int>(length); ++s) {
        const float t = static_cast<float>(s);
        run->addRopeStamp(t, b2Vec2(4.6f, 12.6f), b2Vec2(3.3f, 12.6f));
        for (int f = 1; f < 30; ++f)
            run->addRopeLengthStamp(t + f / 60.0f, 1.3f + 0.01f * static_cast<float>(30 - f));
        run->addForceStamp(t + 0.25f, b2Vec2(0.05f, 0.02f));
        run->addForceStamp(t + 0.75f, b2Vec2(-0.05f, 0.02f));
        run->addRopeStamp(t + 0.9f, b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
    }
    run->addStarStamp(1.0f, StampData::StarStamp::Created, "star_0_B");
    return run->toJsonText();
}

// One drawn frame of a match with both racers on a rope: the hero holding (its rope drawn), the enemy tied by
// the replay's way (its rope drawn too). Its wall time is the figure (the worker's pass is waited for).
void BM_MatchFrame(benchmark::State& state) {
    HeadlessMatch match;
    std::string error;
    if (!match.load(levelOptions(0, false, true), &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    GameLayer* layer = match.getLayer();
    match.start();
    match.getSession().getInput().setKeyStatus(InputFrame::KEY_ROPE, true);
    {
        std::lock_guard<GameLayer::WorldLock> lock(layer->getWorldLock());
        layer->getEnemy()->createRope(layer->getEnemy()->getBody()->GetPosition());
        layer->getEnemy()->getBody()->SetAwake(true);
    }
    for (int i = 0; i < 10; ++i) match.frame(kDt);
    if (!layer->getHero()->isOnRope() || !layer->getEnemy()->isOnRope()) {
        state.SkipWithError("the racers are not on their ropes");
        return;
    }
    for (auto _ : state) match.frame(kDt);
    state.counters["ropes"] =
        static_cast<double>(layer->getHero()->isOnRope() + layer->getEnemy()->isOnRope());
    match.finish();
    engine::Director::getInstance()->end();
}
BENCHMARK(BM_MatchFrame)->Unit(benchmark::kMicrosecond);

// 180 seconds of headless match (10800 frames) with the autopilot playing, frames back to back; the figure is
// how many times faster than real time it runs (wall time), with the process's CPU share beside it.
void BM_WholeMatch(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    int scores = 0;
    double wall = 0.0, cpu = 0.0;
    for (auto _ : state) {
        HeadlessMatch match;
        std::string error;
        if (!match.load(levelOptions(level, true, false), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        srand48(1);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        const double cpu0 = processCpuSeconds();
        match.start();
        for (int frame = 0; frame < 180 * 60; ++frame) match.frame(kDt);
        wall += seconds(CLOCK_MONOTONIC) - wall0;
        cpu += processCpuSeconds() - cpu0;
        scores = match.getScores();
        match.finish();
        engine::Director::getInstance()->end();
    }
    state.counters["scores"] = scores;
    state.counters["x_real_time"] = 180.0 * static_cast<double>(state.iterations()) / wall;
    state.counters["cpu_per_wall"] = cpu / wall;
}
BENCHMARK(BM_WholeMatch)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// What the hero's controls held in one frame.
struct Controls {
    uint8_t keys;
    float ropeRatio;
    engine::Vec2 push;
};

// 180 seconds of headless match, frames back to back, without the autopilot's thinking: the hero is played by
// the controls the autopilot chose in an earlier run of the same match, and the enemy replays that run. This
// is the game's own cost of a simulated match (world, racers, stamps, worker); the figure is how many times
// faster than real time it runs (wall time).
void BM_WholeMatchSimulated(benchmark::State& state) {
    const int level = static_cast<int>(state.range(0));
    const int frames = 180 * 60;
    std::vector<Controls> controls;
    std::string run;
    int playedScores = 0;
    {
        HeadlessMatch match;
        std::string error;
        if (!match.load(levelOptions(level, true, false), &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        srand48(1);
        match.start();
        Input* input = &match.getSession().getInput();
        for (int frame = 0; frame < frames; ++frame) {
            match.steer(kDt);
            controls.push_back(
                {input->getKeys(), input->getRatioValue(InputFrame::RATIO_ROPE), input->getVector()});
            engine::Director::getInstance()->mainLoop(kDt);
            match.collect(kDt);
        }
        playedScores = match.getScores();
        run = match.finish();
        engine::Director::getInstance()->end();
    }
    int scores = 0;
    double wall = 0.0;
    for (auto _ : state) {
        HeadlessMatch match;
        HeadlessMatch::Options options = levelOptions(level, false, false);
        options.opponent = run;
        std::string error;
        if (!match.load(options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        srand48(1);
        Input* input = &match.getSession().getInput();
        const double wall0 = seconds(CLOCK_MONOTONIC);
        match.start();
        for (const Controls& c : controls) {
            for (InputFrame::KEY key : {InputFrame::KEY_RIGHT, InputFrame::KEY_LEFT, InputFrame::KEY_UP,
                                        InputFrame::KEY_DOWN, InputFrame::KEY_ROPE, InputFrame::KEY_PUSH})
                input->setKeyStatus(key, (c.keys & key) != 0);
            input->setRatioValue(InputFrame::RATIO_ROPE, c.ropeRatio);
            input->setVector(c.push);
            match.frame(kDt);
        }
        wall += seconds(CLOCK_MONOTONIC) - wall0;
        scores = match.getScores();
        match.finish();
        engine::Director::getInstance()->end();
    }
    // The same match as the autopilot's: the hero scores as it did.
    state.counters["scores"] = scores;
    state.counters["played_scores"] = playedScores;
    state.counters["x_real_time"] = 180.0 * static_cast<double>(state.iterations()) / wall;
}
BENCHMARK(BM_WholeMatchSimulated)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// A 30-second match paced like the game: the worker records the autopilot's hero and replays an opponent.
// The worker's CPU time is the process's less the main thread's.
void BM_WorkerCpuDuring30sMatch(benchmark::State& state) {
    const float length = 30.0f;
    for (auto _ : state) {
        HeadlessMatch match;
        HeadlessMatch::Options options = levelOptions(0, true, false);
        options.opponent = syntheticRun(length);
        std::string error;
        if (!match.load(options, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        srand48(1);
        const double process0 = processCpuSeconds();
        const double main0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        match.start();
        for (long k = 0; k < static_cast<long>(length * 60.0f); ++k) {
            match.waitForFrame(k);
            match.frame(kDt);
        }
        const double wall = seconds(CLOCK_MONOTONIC) - wall0;
        const double mainCpu = seconds(CLOCK_THREAD_CPUTIME_ID) - main0;
        const double worker = processCpuSeconds() - process0 - mainCpu;
        match.finish();
        engine::Director::getInstance()->end();
        state.counters["wall_s"] = wall;
        state.counters["worker_cpu_s"] = worker;
        state.counters["worker_cpu_percent"] = 100.0 * worker / wall;
        state.counters["main_cpu_percent"] = 100.0 * mainCpu / wall;
        state.counters["replay_samples"] = static_cast<double>(match.getReplayErrors().size());
    }
}
BENCHMARK(BM_WorkerCpuDuring30sMatch)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
