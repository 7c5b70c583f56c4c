/*
 * Drives one Input object through its setters and reads the state back through its getters. Key
 * presses go in as lists of steps and come out as one bit mask, while ratios and the vector are
 * written and read directly. The fixture gives each test a fresh object, so state carries over
 * only within a test.
 */
#include <gtest/gtest.h>

#include <vector>

#include "game/level/Input.h"

namespace {

struct KeyStep {
    InputFrame::KEY key;
    bool pressed;
};

struct KeyCase {
    const char* name;
    std::vector<KeyStep> steps;
    // The whole mask after the last step. KEY_ROPE is 16 and KEY_PUSH is 32, so pressing left and
    // push, then releasing left, must leave 32.
    uint8_t expected;
};

class InputTest : public ::testing::Test {
protected:
    Input state;
};

TEST_F(InputTest, KeyBitsFollowTheLastPressOrRelease) {
    const std::vector<KeyCase> cases = {
        {"press sets", {{InputFrame::KEY_ROPE, true}}, 16},
        {"twice pressed once released",
         {{InputFrame::KEY_ROPE, true}, {InputFrame::KEY_ROPE, true}, {InputFrame::KEY_ROPE, false}},
         0},
        {"keys are independent",
         {{InputFrame::KEY_LEFT, true}, {InputFrame::KEY_PUSH, true}, {InputFrame::KEY_LEFT, false}},
         32},
        {"release of an unset key", {{InputFrame::KEY_UP, false}}, 0},
        {"all six",
         {{InputFrame::KEY_RIGHT, true},
          {InputFrame::KEY_LEFT, true},
          {InputFrame::KEY_UP, true},
          {InputFrame::KEY_DOWN, true},
          {InputFrame::KEY_ROPE, true},
          {InputFrame::KEY_PUSH, true}},
         63},
    };
    Input* input = &state;
    for (const auto& c : cases) {
        // The cases share one object: without this, the 32 left by the third would still be set in
        // the fourth, which expects 0.
        input->reset();
        for (const auto& step : c.steps) input->setKeyStatus(step.key, step.pressed);
        EXPECT_EQ(input->getKeys(), c.expected) << c.name;
    }
}

TEST_F(InputTest, ResetClearsKeysVectorAndBothRatios) {
    Input* input = &state;
    input->setKeyStatus(InputFrame::KEY_ROPE, true);
    input->setKeyStatus(InputFrame::KEY_PUSH, true);
    input->setKeyStatus(InputFrame::KEY_DOWN, true);
    input->setRatioValue(InputFrame::RATIO_0, 0.5f);
    input->setRatioValue(InputFrame::RATIO_ROPE, -1.0f);
    input->setVector({0.6f, 0.8f});
    input->reset();
    EXPECT_EQ(input->getKeys(), 0);
    EXPECT_EQ(input->getRatioValue(InputFrame::RATIO_0), 0.0f);
    EXPECT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), 0.0f);
    EXPECT_EQ(input->getVector(), engine::Vec2(0.0f, 0.0f));
}

TEST_F(InputTest, RatiosAreStoredByIndexAndOutOfRangeIndexesIgnored) {
    Input* input = &state;
    input->setRatioValue(InputFrame::RATIO_ROPE, 1.0f);
    // This write must be dropped: index 7 then reads as 0, not 3, and the two real slots keep 0
    // and 1.
    input->setRatioValue(static_cast<InputFrame::RATIO>(7), 3.0f);
    EXPECT_EQ(input->getRatioValue(InputFrame::RATIO_0), 0.0f);
    EXPECT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), 1.0f);
    EXPECT_EQ(input->getRatioValue(static_cast<InputFrame::RATIO>(7)), 0.0f);
}

}  // namespace
