// A run recorded with the autopilot, replayed under a hostile schedule: frames held back at random, the
// stamp worker held back at random before its passes, a few frames dropped (the next frame then lasts two
// frame times, as a late window's does). The enemy must still follow its run within a centimetre
// (95th percentile, 5 cm at worst), and two replays of the same run under two different schedules must put
// the enemy in the same places bit for bit. The schedule is injected and mostly short (yields and sleeps of
// up to a millisecond that shuffle the two threads); one frame in fifty waits the full 0-20 ms.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/match/HeadlessMatch.h"
#include "game/match/StampWorker.h"

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kFrames = 20 * 60;

HeadlessMatch::Options options(bool autopilot) {
    HeadlessMatch::Options o;
    o.level = 0;
    o.packageDir = PENDULA_PACKAGE_DIR;
    o.autopilot = autopilot;
    o.drawn = false;
    return o;
}

// Holds a thread back for 0–20 units of `unit`: mostly nothing or a yield, sometimes a real sleep.
void holdBack(std::mt19937& random, std::chrono::microseconds unit) {
    const int units = std::uniform_int_distribution<int>(0, 20)(random);
    if (units == 0) return;
    if (units < 10) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(unit * units);
    }
}

struct Replay {
    std::vector<b2Vec2> enemy;  // after every frame
    std::vector<float> errors;  // where enemy and run compare
    int enemyScores = 0;
};

Replay replay(const std::string& run, const std::set<int>& dropped, unsigned scheduleSeed) {
    Replay result;
    HeadlessMatch match;
    HeadlessMatch::Options o = options(false);
    o.opponent = run;
    std::string error;
    EXPECT_TRUE(match.load(o, &error)) << error;
    StampWorker* worker = &match.getSession().getWorker();
    std::mutex randomLock;
    std::mt19937 workerRandom(scheduleSeed * 7u + 1u);
    worker->setPassHook([&] {
        std::lock_guard<std::mutex> lock(randomLock);
        holdBack(workerRandom, std::chrono::microseconds(50));
    });
    std::mt19937 frameRandom(scheduleSeed);
    srand48(5);
    match.start();
    float pending = 0.0f;
    for (int frame = 0; frame < kFrames; ++frame) {
        pending += kDt;
        if (dropped.count(frame)) continue;
        const bool late = std::uniform_int_distribution<int>(0, 49)(frameRandom) == 0;
        holdBack(frameRandom, std::chrono::microseconds(late ? 1000 : 20));
        match.frame(pending);
        pending = 0.0f;
        std::lock_guard<GameLayer::WorldLock> world(match.getLayer()->getWorldLock());
        result.enemy.push_back(match.getLayer()->getEnemy()->getBody()->GetPosition());
    }
    result.errors = match.getComparableReplayErrors();
    result.enemyScores = match.getEnemyScores();
    match.finish();
    worker->setPassHook(nullptr);
    engine::Director::getInstance()->end();
    return result;
}

float percentile(std::vector<float> values, double share) {
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(share * static_cast<double>(values.size() - 1))];
}

TEST(HostileReplay, TheEnemyFollowsItsRunHoweverLateFramesAndWorkerRunAndRepeatsBitForBit) {
    std::string run;
    int scores = 0, ropes = 0;
    {
        HeadlessMatch match;
        std::string error;
        ASSERT_TRUE(match.load(options(true), &error)) << error;
        srand48(3);
        match.start();
        for (int frame = 0; frame < kFrames && match.getScores() < 3; ++frame) match.frame(kDt);
        scores = match.getScores();
        ropes = match.getRopes();
        run = match.finish();
        engine::Director::getInstance()->end();
    }
    // The match's last notifications were autoreleased when it went; no frame is left to drain them.
    engine::AutoreleasePool::shared().drain();
    ASSERT_GE(ropes, 3) << "the autopilot hardly played: the run would show little";

    const std::set<int> dropped = {150, 420, 421, 700, 1010};
    const Replay first = replay(run, dropped, 1);
    const Replay second = replay(run, dropped, 2);
    engine::AutoreleasePool::shared().drain();

    ASSERT_GE(first.errors.size(), 40u);
    EXPECT_LE(percentile(first.errors, 0.95), 0.01f);
    EXPECT_LE(*std::max_element(first.errors.begin(), first.errors.end()), 0.05f);
    EXPECT_EQ(first.enemyScores, scores);

    ASSERT_EQ(first.enemy.size(), second.enemy.size());
    for (size_t i = 0; i < first.enemy.size(); ++i) {
        ASSERT_EQ(first.enemy[i].x, second.enemy[i].x) << "frame " << i;
        ASSERT_EQ(first.enemy[i].y, second.enemy[i].y) << "frame " << i;
    }
    EXPECT_EQ(second.errors, first.errors);
}

}  // namespace
