// The seed runs the server ships for each level: a beginner's, a medium one and the full autopilot's, rated
// on the server's rating scale, paced as their grades say, and valid runs of the levels as they are now.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/match/HeadlessMatch.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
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

// Every beginner's run of the level, the first one first.
std::vector<const SeedRecord*> beginners(const std::vector<SeedRecord>& seeds) {
    std::vector<const SeedRecord*> out;
    for (const SeedRecord& seed : seeds)
        if (seed.runId.find("_beginner") != std::string::npos) out.push_back(&seed);
    return out;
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
        ASSERT_EQ(seeds.size(), LevelManifest::shipped().level(level)->seeds.size()) << "level " << level;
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
        EXPECT_LT(fast->timeMs, medium->timeMs) << "level " << level;
        // Every beginner's run: at the opening rating, slower than the medium one; a beginner can beat it,
        // its third point comes after a minute and a half.
        for (const SeedRecord* seed : beginners(seeds)) {
            EXPECT_EQ(seed->rating, opens[static_cast<size_t>(level)]) << seed->runId;
            EXPECT_EQ(seed->score, 3) << seed->runId;
            EXPECT_GE(seed->timeMs, 90000) << seed->runId;
            EXPECT_LT(medium->timeMs, seed->timeMs) << seed->runId;
        }
    }
}

// The runs a newcomer meets first: several per level, each its own recording, their points spread over the
// match (on level 0 the first not before 40 s, none within 5 s of the one before).
TEST_F(SeedGrades, NewcomersMeetSeveralBeginnersWhosePointsComeLate) {
    for (int level : SeedRuns::defaultLevels()) {
        const std::vector<SeedRecord> seeds = SeedRuns::graded(level, PENDULA_SEED_DIR);
        const std::vector<const SeedRecord*> runs = beginners(seeds);
        ASSERT_GE(runs.size(), 3u) << "level " << level;
        std::set<std::string> names, worlds;
        for (const SeedRecord* seed : runs) {
            names.insert(seed->name);
            worlds.insert(seed->world);
            StampData* run = StampData::create();
            run->fromJsonText(seed->world);
            std::vector<float> points;
            for (const auto& star : run->getStarStamps())
                if (star.type == StampData::StarStamp::Scored) points.push_back(star.time);
            ASSERT_EQ(points.size(), 3u) << seed->runId;
            if (level == 0) EXPECT_GE(points[0], 40.0f) << seed->runId;
            for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i] - points[i - 1], 5.0f) << seed->runId;
        }
        EXPECT_EQ(names.size(), runs.size()) << "each beginner has a name of their own, level " << level;
        EXPECT_EQ(worlds.size(), runs.size()) << "each beginner's run is its own recording, level " << level;
    }
}

TEST_F(SeedGrades, TheFastRunBeatsTheBeginnersInAHeadlessMatch) {
    for (int level : SeedRuns::defaultLevels()) {
        const std::vector<SeedRecord> seeds = SeedRuns::graded(level, PENDULA_SEED_DIR);
        const SeedRecord* fast = grade(seeds, level, "fast");
        ASSERT_TRUE(fast) << "level " << level;
        for (const SeedRecord* beginner : beginners(seeds)) {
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
}

}  // namespace
