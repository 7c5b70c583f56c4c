// The autopilot on the game's own levels: it must score within a match's 180 seconds on each of them.
// Frames run back to back here (the match clock is not needed to play).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>
#include <string>

#include "engine/app/Director.h"
#include "engine/io/FileUtils.h"
#include "game/level/GameLayer.h"
#include "game/match/HeadlessMatch.h"
#include "game/match/StampWorker.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"

namespace {

struct Case {
    int level;
    long seed;
};

class AutopilotTest : public ::testing::TestWithParam<Case> {
protected:
    void TearDown() override {
        engine::Director::getInstance()->end();
        engine::FileUtils::getInstance()->setSearchPaths({});
    }
};

TEST_P(AutopilotTest, ScoresWithinAMatch) {
    const Case c = GetParam();
    HeadlessMatch match;
    HeadlessMatch::Options options;
    options.level = c.level;
    options.packageDir = PENDULA_PACKAGE_DIR;
    std::string error;
    ASSERT_TRUE(match.load(options, &error)) << error;
    srand48(c.seed);
    match.start();
    const float dt = 1.0f / 60.0f;
    for (int frame = 0; frame < 180 * 60 && match.getScores() < 3; ++frame) match.frame(dt);
    EXPECT_GE(match.getScores(), 1) << "level " << c.level;
    // Playing the way a person does: ropes, pushes and a star for every score.
    EXPECT_GT(match.getRopes(), 0);
    EXPECT_GT(match.getPushes(), 0);
    EXPECT_GE(match.getStars(), match.getScores());

    // The run it leaves is mirrored for the other side: its star names end in "_B".
    StampData* run = StampData::create();
    run->fromJsonText(match.finish());
    ASSERT_FALSE(run->getStarStamps().empty());
    for (const auto& star : run->getStarStamps()) EXPECT_EQ(star.name.back(), 'B') << star.name;
    EXPECT_FALSE(run->getRopeStamps().empty());
}

INSTANTIATE_TEST_SUITE_P(OurLevels, AutopilotTest,
                         ::testing::Values(Case{0, 1}, Case{0, 7}, Case{1, 2}, Case{1, 7}, Case{2, 3},
                                           Case{2, 8}, Case{999, 1}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return "level" + std::to_string(info.param.level) + "_seed" +
                                    std::to_string(info.param.seed);
                         });

// Every level of the level manifest is won: the full autopilot scores 3 points within the match's 180 s (one
// seed per level; scripts/measure-levels.sh runs twenty).
TEST_F(AutopilotTest, EveryLevelIsPlayedToThreePoints) {
    for (const LevelEntry& level : LevelManifest::shipped().levels()) {
        HeadlessMatch match;
        HeadlessMatch::Options options;
        options.level = level.id;
        options.packageDir = PENDULA_PACKAGE_DIR;
        options.drawn = false;
        std::string error;
        ASSERT_TRUE(match.load(options, &error)) << error;
        srand48(7);
        match.start();
        for (int frame = 0; frame < 180 * 60 && match.getScores() < 3; ++frame) match.frame(1.0f / 60.0f);
        EXPECT_EQ(match.getScores(), 3) << "level " << level.id << " after " << match.getTime() << " s";
        match.finish();
    }
}

// The player model (a person's reaction time, timing and aim noise, only what is on screen) is the yardstick
// of the levels: over a handful of seeds its median score reaches what a new player should reach.
TEST_F(AutopilotTest, AHumanPlayerScoresTheLevelsMedian) {
    struct Level {
        int level;
        int median;
    };
    for (const Level c : {Level{0, 3}, Level{1, 2}, Level{2, 1}}) {
        std::vector<int> scores;
        for (unsigned seed = 1; seed <= 7; ++seed) {
            HeadlessMatch match;
            HeadlessMatch::Options options;
            options.level = c.level;
            options.packageDir = PENDULA_PACKAGE_DIR;
            options.limits = Autopilot::human(seed);
            std::string error;
            ASSERT_TRUE(match.load(options, &error)) << error;
            srand48(seed);
            match.start();
            for (int frame = 0; frame < 180 * 60 && match.getScores() < 3; ++frame) match.frame(1.0f / 60.0f);
            scores.push_back(match.getScores());
            match.finish();
        }
        std::sort(scores.begin(), scores.end());
        EXPECT_GE(scores[scores.size() / 2], c.median) << "level " << c.level;
    }
}

// A person is late: the model's first rope comes a reaction time (give or take the timing noise) after the
// full autopilot's.
TEST_F(AutopilotTest, AHumanShootsTheFirstRopeAReactionTimeLate) {
    auto firstRope = [](const Autopilot::Limits& limits) {
        HeadlessMatch match;
        HeadlessMatch::Options options;
        options.level = 0;
        options.packageDir = PENDULA_PACKAGE_DIR;
        options.limits = limits;
        std::string error;
        EXPECT_TRUE(match.load(options, &error)) << error;
        srand48(1);
        match.start();
        for (int frame = 0; frame < 120 && match.getRopes() == 0; ++frame) match.frame(1.0f / 60.0f);
        match.finish();
        return match.getTime();
    };
    const float machine = firstRope(Autopilot::Limits{});
    for (unsigned seed = 1; seed <= 5; ++seed) {
        Autopilot::Limits human = Autopilot::human(seed);
        const float late = firstRope(human) - machine;
        EXPECT_GE(late, human.reaction - human.timingNoise - 0.02f) << "seed " << seed;
        EXPECT_LE(late, human.reaction + human.timingNoise + 0.02f) << "seed " << seed;
    }
}

}  // namespace
