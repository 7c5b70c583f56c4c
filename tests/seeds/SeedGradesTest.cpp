// The seed runs the server ships for each level: a beginner's, a medium one and the full autopilot's, rated
// on the server's rating scale, paced as their grades say, and valid runs of the levels as they are now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/match/HeadlessMatch.h"
#include "protocol/LevelManifest.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/Store.h"

namespace {

// The full autopilot's seed (level play --seed) that recorded the fast runs.
constexpr long kFastSeed = 7;

const SeedRecord* grade(const std::vector<SeedRecord>& seeds, int level, const std::string& name) {
    for (const SeedRecord& seed : seeds) {
        if (seed.runId == "seed" + std::to_string(level) + "_" + name) return &seed;
    }
    return nullptr;
}

class SeedGrades : public ::testing::Test {
protected:
    void TearDown() override {
        engine::Director::getInstance()->end();
        engine::FileUtils::getInstance()->setSearchPaths({});
        engine::AutoreleasePool::shared().drain();
    }
};

TEST_F(SeedGrades, EachLevelHasABeginnerAMediumAndAFastRunRatedInItsBand) {
    for (int level : SeedRuns::defaultLevels()) {
        const std::vector<SeedRecord> seeds = SeedRuns::graded(level, PENDULA_SEED_DIR);
        ASSERT_EQ(seeds.size(), 3u) << "level " << level;
        const SeedRecord* beginner = grade(seeds, level, "beginner");
        const SeedRecord* medium = grade(seeds, level, "medium");
        const SeedRecord* fast = grade(seeds, level, "fast");
        ASSERT_TRUE(beginner && medium && fast) << "level " << level;
        // The beginner plays at the level's opening rating, the fast one at the next level's (above the
        // medium one on the last level).
        const std::vector<int>& opens = LevelManifest::shipped().ratingTable();
        EXPECT_EQ(beginner->rating, opens[static_cast<size_t>(level)]);
        EXPECT_GT(medium->rating, beginner->rating);
        if (static_cast<size_t>(level) + 1 < opens.size()) {
            EXPECT_EQ(fast->rating, opens[static_cast<size_t>(level) + 1]);
        } else {
            EXPECT_GT(fast->rating, medium->rating);
        }
        for (const SeedRecord* seed : {beginner, medium, fast}) {
            EXPECT_EQ(seed->score, 3) << seed->runId;
            EXPECT_FALSE(seed->world.empty()) << seed->runId;
        }
        // A beginner can beat it: its third point comes after a minute and a half.
        EXPECT_GE(beginner->timeMs, 90000) << "level " << level;
        EXPECT_LT(medium->timeMs, beginner->timeMs) << "level " << level;
        EXPECT_LT(fast->timeMs, medium->timeMs) << "level " << level;
    }
}

TEST_F(SeedGrades, TheFastRunBeatsTheBeginnersInAHeadlessMatch) {
    for (int level : SeedRuns::defaultLevels()) {
        const std::vector<SeedRecord> seeds = SeedRuns::graded(level, PENDULA_SEED_DIR);
        const SeedRecord* beginner = grade(seeds, level, "beginner");
        const SeedRecord* fast = grade(seeds, level, "fast");
        ASSERT_TRUE(beginner && fast) << "level " << level;
        // The fast run's player (the full autopilot on its seed) against the beginner's run replayed.
        HeadlessMatch match;
        HeadlessMatch::Options options;
        options.level = level;
        options.packageDir = PENDULA_PACKAGE_DIR;
        options.opponent = beginner->world;
        options.drawn = false;
        std::string error;
        ASSERT_TRUE(match.load(options, &error)) << error;
        srand48(kFastSeed);
        match.start();
        for (int frame = 0; frame < 180 * 60 && match.getScores() < 3 && match.getEnemyScores() < 3; ++frame)
            match.frame(1.0f / 60.0f);
        EXPECT_EQ(match.getScores(), 3) << "level " << level;
        EXPECT_LT(match.getEnemyScores(), 3) << "level " << level;
        // It is the run the server ships: the same pace.
        EXPECT_NEAR(match.getTime(), fast->timeMs / 1000.0f, 0.5f) << "level " << level;
        match.finish();
    }
}

}  // namespace
