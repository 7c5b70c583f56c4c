/*
 * Drives a TouchJoystick by hand on a small node tree and reads the outcome from an Input and from
 * the nodes themselves. The fixture builds the panel, the joystick, its buttons and its stick and
 * attaches the joystick to them. The tests then pass world points straight to its touch method, in
 * the order Began, Moved, Ended, some stopping early, and check the rope ratio, the keys, the
 * visibility or the stick's place.
 */
#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/scene/Node.h"
#include "engine/ui/Widget.h"
#include "game/level/Input.h"
#include "game/screens/widgets/TouchJoystick.h"

using engine::Vec2;
using engine::ui::TouchEventType;

namespace {

constexpr int kBegan = static_cast<int>(TouchEventType::Began);
constexpr int kMoved = static_cast<int>(TouchEventType::Moved);
constexpr int kEnded = static_cast<int>(TouchEventType::Ended);

// The node joins its parent at once, so parents are built before children. The joystick is handed
// only the panel and its own node, so it has to reach the buttons and the stick through this tree.
engine::Node* box(const char* name, float width, float height, const Vec2& position, engine::Node* parent) {
    engine::Node* node = engine::Node::create();
    node->setName(name);
    node->setContentSize(engine::Size{width, height});
    node->setPosition(position);
    parent->addChild(node);
    return node;
}

// A 640 x 960 control panel with a 200 x 200 joystick: its rope buttons (60 high) 100 above and below the
// centre, the stick in the middle.
class TouchJoystickTest : public UiFixture {
protected:
    // The base SetUp runs first because it creates the scene the panel hangs on. Relative to
    // `buttons`, up's centre is (-40 + 40, 70 + 30) = (0, 100) and down's is (0, -100).
    void SetUp() override {
        UiFixture::SetUp();
        panel = box("controlPanel", 640.0f, 960.0f, Vec2{}, scene);
        node = box("joystick", 200.0f, 200.0f, Vec2{}, panel);
        node->setAnchorPoint(Vec2{0.5f, 0.5f});
        buttons = box("up_down", 0.0f, 0.0f, Vec2{100.0f, 100.0f}, node);
        up = box("up", 80.0f, 60.0f, Vec2{-40.0f, 70.0f}, buttons);
        box("down", 80.0f, 60.0f, Vec2{-40.0f, -130.0f}, buttons);
        stick = box("stick", 40.0f, 40.0f, Vec2{100.0f, 100.0f}, node);
        joystick.attach(panel, node, &input);
    }

    // The world point `right` and `above` button heights from the centre of the up button.
    Vec2 fromUp(float above, float right = 0.0f) const {
        // (40, 30) is the middle of the 80 x 60 button, and sideways offsets count in heights too:
        // fromUp(1.25f) is (40, 105) in the button's own space.
        return up->convertToWorldSpace(Vec2{40.0f + right * 60.0f, 30.0f + above * 60.0f});
    }

    engine::Node* panel = nullptr;
    engine::Node* node = nullptr;
    engine::Node* buttons = nullptr;
    engine::Node* up = nullptr;
    engine::Node* stick = nullptr;
    Input input;
    // Declared after `input`, whose address it is given, so it is destroyed first.
    TouchJoystick joystick;
};

// The cases bracket the limit of 1.3 x 60 = 78: 1.25 heights is 75 and still answers, 1.35 is 81
// and pushes instead.
TEST_F(TouchJoystickTest, RopeButtonsAnswerWithinOnePointThreeOfTheirHeight) {
    struct Case {
        const char* what;
        float above, right;  // button heights from the up button's centre
        float rope;     // the rope ratio afterwards
        bool push;
    };
    // The down button's centre is 200 (3.33 heights) below the up button's.
    const Case cases[] = {
        {"on up", 0.0f, 0.0f, -1.0f, false},
        {"1.25 heights above up", 1.25f, 0.0f, -1.0f, false},
        {"1.25 heights right of up", 0.0f, 1.25f, -1.0f, false},
        {"1.35 heights above up", 1.35f, 0.0f, 0.0f, true},
        {"between the buttons, off to the side", -1.67f, 2.0f, 0.0f, true},
        {"1.25 heights above down", -3.33f + 1.25f, 0.0f, 1.0f, false},
        {"on down", -3.33f, 0.0f, 1.0f, false},
        {"1.35 heights below down", -3.33f - 1.35f, 0.0f, 0.0f, true},
    };
    for (const Case& c : cases) {
        joystick.touch(kBegan, Vec2{320.0f, 480.0f});
        EXPECT_TRUE(node->isVisible()) << c.what;
        EXPECT_TRUE(input.isKeyPressed(InputFrame::KEY_ROPE)) << c.what;
        // Far enough from the start to count as a drag everywhere.
        joystick.touch(kMoved, fromUp(c.above, c.right));
        EXPECT_FLOAT_EQ(input.getRatioValue(InputFrame::RATIO_ROPE), c.rope) << c.what;
        EXPECT_EQ(input.isKeyPressed(InputFrame::KEY_PUSH), c.push) << c.what;
        // The release has to clear the keys and the ratio, or one case would leak into the next.
        joystick.touch(kEnded, fromUp(c.above, c.right));
        EXPECT_FALSE(node->isVisible()) << c.what;
        EXPECT_EQ(input.getKeys(), 0) << c.what;
        EXPECT_FLOAT_EQ(input.getRatioValue(InputFrame::RATIO_ROPE), 0.0f) << c.what;
    }
}

// The finger lands on the up button's very centre, where a visible button would give a ratio of
// -1.
TEST_F(TouchJoystickTest, HiddenButtonsDoNotAnswerAndTheDragPushes) {
    buttons->setVisible(false);
    joystick.touch(kBegan, Vec2{320.0f, 480.0f});
    joystick.touch(kMoved, fromUp(0.0f));
    EXPECT_FLOAT_EQ(input.getRatioValue(InputFrame::RATIO_ROPE), 0.0f);
    EXPECT_TRUE(input.isKeyPressed(InputFrame::KEY_PUSH));
}

TEST_F(TouchJoystickTest, TheStickFollowsTheFingerUnlessAnimatedAndComesBackOnRelease) {
    joystick.touch(kBegan, Vec2{320.0f, 480.0f});
    joystick.touch(kMoved, Vec2{340.0f, 470.0f});
    // The stick's position is in the joystick node's space, so the finger's world point is
    // converted before comparing.
    EXPECT_EQ(stick->getPosition(), node->convertToNodeSpace(Vec2{340.0f, 470.0f}));
    joystick.touch(kEnded, Vec2{340.0f, 470.0f});
    EXPECT_EQ(stick->getPosition(), buttons->getPosition());

    joystick.setStickAnimated(true);
    // A place that is neither the rest position nor the finger's, so a move in any of the three
    // phases would show.
    stick->setPosition(Vec2{5.0f, 5.0f});
    joystick.touch(kBegan, Vec2{320.0f, 480.0f});
    joystick.touch(kMoved, Vec2{340.0f, 470.0f});
    joystick.touch(kEnded, Vec2{340.0f, 470.0f});
    EXPECT_EQ(stick->getPosition(), Vec2(5.0f, 5.0f));
}

TEST_F(TouchJoystickTest, WithoutAPanelTouchesAreIgnored) {
    TouchJoystick loose;
    loose.attach(nullptr, node, &input);
    // Began would show the node and hold the rope key if a panel were attached.
    loose.touch(kBegan, Vec2{320.0f, 480.0f});
    EXPECT_EQ(input.getKeys(), 0);
    EXPECT_FALSE(node->isVisible());
}

}  // namespace
