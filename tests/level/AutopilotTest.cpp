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
        for (const Autopilot::Limits& human : {Autopilot::human(seed), Autopilot::newcomer(seed)}) {
            const float late = firstRope(human) - machine;
            EXPECT_GE(late, human.reaction - human.timingNoise - 0.02f) << "seed " << seed;
            EXPECT_LE(late, human.reaction + human.timingNoise + 0.02f) << "seed " << seed;
        }
    }
}

// The newcomer preset is a slower, less exact player than the player model, and still beats the beginners'
// runs a fresh server hands out on level 0 in most matches (scripts/beginner-runs.py measures twenty seeds).
TEST_F(AutopilotTest, ANewcomerIsSlowerThanThePlayerModelYetBeatsTheBeginnersRuns) {
    const Autopilot::Limits human = Autopilot::human(1), newcomer = Autopilot::newcomer(1);
    EXPECT_GT(newcomer.reaction, human.reaction);
    EXPECT_GT(newcomer.timingNoise, human.timingNoise);
    EXPECT_GT(newcomer.aimNoise, human.aimNoise);
    EXPECT_TRUE(newcomer.human && newcomer.onScreenOnly);

    // The latest third point of the level's beginner runs.
    float beginners = 0.0f;
    int runs = 0;
    for (const LevelSeed& seed : LevelManifest::shipped().level(0)->seeds) {
        if (seed.grade != "beginner") continue;
        std::string text = engine::FileUtils::getInstance()->getStringFromFile(std::string(PENDULA_SEED_DIR) +
                                                                               "/" + seed.file);
        StampData* run = StampData::create();
        run->fromJsonText(text);
        int points = 0;
        for (const auto& star : run->getStarStamps()) {
            if (star.type != StampData::StarStamp::Scored || ++points != 3) continue;
            beginners = std::max(beginners, star.time);
            ++runs;
        }
    }
    ASSERT_GE(runs, 3);
    auto thirdPoints = [](auto preset) {
        std::vector<float> times;
        for (unsigned seed = 1; seed <= 7; ++seed) {
            HeadlessMatch match;
            HeadlessMatch::Options options;
            options.level = 0;
            options.packageDir = PENDULA_PACKAGE_DIR;
            options.drawn = false;
            options.limits = preset(seed);
            std::string error;
            EXPECT_TRUE(match.load(options, &error)) << error;
            srand48(seed);
            match.start();
            for (int frame = 0; frame < 180 * 60 && match.getScores() < 3; ++frame) match.frame(1.0f / 60.0f);
            times.push_back(match.getScores() == 3 ? match.getTime() : 1e9f);
            match.finish();
        }
        std::sort(times.begin(), times.end());
        return times;
    };
    const std::vector<float> newcomers = thirdPoints(Autopilot::newcomer);
    const std::vector<float> models = thirdPoints(Autopilot::human);
    EXPECT_GT(newcomers[3], models[3]) << "the newcomer's median third point comes later";
    const auto wins = std::count_if(newcomers.begin(), newcomers.end(), [&](float t) { return t < beginners; });
    EXPECT_GE(wins, 4) << "of 7 matches the newcomer's third point comes before every beginner's";
}

}  // namespace
