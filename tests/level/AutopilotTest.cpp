// The autopilot on the game's own levels: it must score within a match's 180 seconds on each of them.
// Frames run back to back here (the match clock is not needed to play).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/app/Director.h"
#include "engine/io/FileUtils.h"
#include "game/level/GameLayer.h"
#include "game/level/HeadlessMatch.h"
#include "game/match/StampData.h"
#include "game/match/StampWorker.h"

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

}  // namespace
