/*
 * Checks how a pan and zoom layer limits its scale, ignores outside changes while locked or
 * moving, queues animated moves and tells taps from drags. Each test gets a fresh layer inside a
 * running scene, because animated moves are advanced by the director's main loop and touches enter
 * through its dispatcher. The callbacks of moves append names to one shared list, so a test can
 * check both which of them ran and in what order.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/action/EaseRateAction.h"
#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/scene/Scene.h"
#include "game/level/PanZoomLayer.h"

namespace {

using engine::Vec2;

class PanZoomLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Scene* scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
        layer = PanZoomLayer::create();
        scene->addChild(layer);
    }
    void TearDown() override { engine::Director::getInstance()->end(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
    // An id and its point share an index, so both lists must have the same length.
    void touches(engine::EventTouch::EventCode phase, const std::vector<int>& ids,
                 const std::vector<Vec2>& at) {
        engine::Director::getInstance()->getEventDispatcher()->dispatchTouches(phase, ids, at);
    }

    PanZoomLayer* layer = nullptr;
    std::vector<std::string> calls;
};

TEST_F(PanZoomLayerTest, ScalesAreClampedOrRefusedAtTheLimits) {
    EXPECT_FLOAT_EQ(layer->GetMinScale(), 0.1f);
    EXPECT_FLOAT_EQ(layer->GetMaxScale(), 8.0f);
    EXPECT_FLOAT_EQ(layer->GetDefaultScale(), 1.0f);
    // With one argument setScale clamps: 9 becomes 8 and 0.01 becomes 0.1.
    layer->setScale(9.0f);
    EXPECT_FLOAT_EQ(layer->getScale(), 8.0f);
    layer->setScale(0.01f);
    EXPECT_FLOAT_EQ(layer->getScale(), 0.1f);
    struct Case {
        float scale;
        bool changed;
    };
    // The overload with a flag refuses instead of clamping, and the limits themselves count as
    // refused: 8 and 0.1 leave the scale at 1, while 7.99 goes through.
    for (const Case& c : {Case{8.0f, false}, Case{0.1f, false}, Case{2.0f, true}, Case{7.99f, true}}) {
        layer->setScale(1.0f);
        // Starts as the opposite of the expected result, so the check fails if the call leaves the
        // flag untouched.
        bool changed = !c.changed;
        layer->setScale(c.scale, changed);
        EXPECT_EQ(changed, c.changed) << c.scale;
        EXPECT_FLOAT_EQ(layer->getScale(), c.changed ? c.scale : 1.0f) << c.scale;
    }
    // Bounds smaller than the layer raise the smallest scale so they still cover it.
    layer->SetPanBoundsRect(engine::Rect(0.0f, 0.0f, 1280.0f, 1920.0f));
    // 640 / 1280 and 960 / 1920 both give 0.5.
    EXPECT_FLOAT_EQ(layer->GetMinScale(), 0.5f);
    layer->SetPanBoundsRect(engine::Rect(0.0f, 0.0f, 6400.0f, 9600.0f));
    // Covering these bounds would need only 0.1, yet larger bounds do not lower a minimum that was
    // raised before.
    EXPECT_FLOAT_EQ(layer->GetMinScale(), 0.5f);
}

TEST_F(PanZoomLayerTest, LockedOrHoldingIgnoresMovesFromOutside) {
    for (int mode = 0; mode < 2; ++mode) {
        // Both states are cleared first; otherwise the lock left by the first pass would make the
        // layer ignore the return to the origin and to scale 1.
        layer->setLocked(false);
        layer->UnHolding();
        layer->setPosition(Vec2{0.0f, 0.0f});
        layer->setScale(1.0f);
        if (mode == 0) layer->setLocked(true);
        if (mode == 1) layer->Holding();
        layer->setPosition(Vec2{10.0f, 20.0f});
        layer->setScale(2.0f);
        // True beforehand, so the refusal has to write false.
        bool changed = true;
        layer->setScale(3.0f, changed);
        EXPECT_FALSE(changed) << mode;
        EXPECT_EQ(layer->getPosition(), Vec2(0.0f, 0.0f)) << mode;
        EXPECT_FLOAT_EQ(layer->getScale(), 1.0f) << mode;
    }
}

TEST_F(PanZoomLayerTest, AnInstantMoveCallsBackAtOnce) {
    layer->GoToAndScale<engine::EaseInOut>(Vec2{100.0f, 200.0f}, 2.0f, 0.0f,
                                           [this] { calls.push_back("done"); });
    // No frame has run yet: a duration of 0 finishes inside the call itself.
    EXPECT_EQ(calls, std::vector<std::string>{"done"});
    EXPECT_FLOAT_EQ(layer->getScale(), 2.0f);
    // The point ends up in the middle: 320 - 100 × 2, 480 - 200 × 2.
    EXPECT_EQ(layer->getPosition(), Vec2(120.0f, 80.0f));
    EXPECT_FALSE(layer->isHolding());
}

TEST_F(PanZoomLayerTest, OnlyTheLastMoveAskedForDuringAMoveRunsAfterIt) {
    layer->GoToAndScale<engine::EaseInOut>(Vec2{320.0f, 480.0f}, 1.5f, 0.5f,
                                           [this] { calls.push_back("first"); });
    EXPECT_TRUE(layer->isHolding());
    // At most one move waits. The third request replaces this one, whose callback is dropped with
    // it.
    layer->GoToAndScale<engine::EaseOut>(Vec2{0.0f, 0.0f}, 1.0f, 0.5f, [this] { calls.push_back("second"); });
    layer->GoToAndScale<engine::EaseIn>(Vec2{100.0f, 100.0f}, 1.0f, 0.5f,
                                        [this] { calls.push_back("third"); });
    // Outside changes are ignored while it moves.
    layer->setPosition(Vec2{5.0f, 5.0f});
    // 45 frames are 0.75 s: the first move of 0.5 s is over and the third is about halfway.
    frames(45);
    EXPECT_EQ(calls, std::vector<std::string>{"first"});
    EXPECT_TRUE(layer->isHolding());
    frames(45);
    // The outer parentheses keep the macro from splitting the list at its comma.
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
    EXPECT_FALSE(layer->isHolding());
    // At scale 1 the point (100, 100) is centred by 320 - 100 and 480 - 100.
    EXPECT_NEAR(layer->getPositionX(), 220.0f, 1e-3f);
    EXPECT_NEAR(layer->getPositionY(), 380.0f, 1e-3f);
}

TEST_F(PanZoomLayerTest, OnlyASingleFingerLiftedInsideIsATap) {
    std::vector<Vec2> taps;
    layer->setTapCallback([&taps](const Vec2& p) { taps.push_back(p); });
    layer->setTouchEnabled(true);
    layer->setPosition(Vec2{-100.0f, 0.0f});
    frames(1);
    using Code = engine::EventTouch::EventCode;
    // Two fingers together: none.
    touches(Code::Began, {1, 2}, {{100.0f, 100.0f}, {200.0f, 200.0f}});
    touches(Code::Ended, {1, 2}, {{100.0f, 100.0f}, {200.0f, 200.0f}});
    EXPECT_TRUE(taps.empty());
    // Outside the content rectangle (the layer starts 100 points left of the screen, 640 wide): none.
    touches(Code::Began, {3}, {{600.0f, 100.0f}});
    // Screen x 600 is 700 in the layer, past its width of 640.
    touches(Code::Ended, {3}, {{600.0f, 100.0f}});
    EXPECT_TRUE(taps.empty());
    // One finger inside: the point in the layer's own coordinates (screen y grows downwards).
    touches(Code::Began, {4}, {{100.0f, 160.0f}});
    touches(Code::Ended, {4}, {{100.0f, 160.0f}});
    ASSERT_EQ(taps.size(), 1u);
    // x is 100 plus the layer's shift of 100, and y is 960 - 160.
    EXPECT_EQ(taps[0], Vec2(200.0f, 800.0f));
    EXPECT_EQ(layer->getLastTap(), Vec2(200.0f, 800.0f));
    // A finger that travelled further than a tap allows is a drag: none; one that wavered a little is a tap.
    touches(Code::Began, {5}, {{100.0f, 160.0f}});
    touches(Code::Moved, {5}, {{130.0f, 160.0f}});
    touches(Code::Ended, {5}, {{130.0f, 160.0f}});
    EXPECT_EQ(taps.size(), 1u);
    touches(Code::Began, {6}, {{100.0f, 160.0f}});
    // The finger ends about 11 points from its start, within the tolerance that the 30 points
    // above exceed.
    touches(Code::Ended, {6}, {{110.0f, 165.0f}});
    EXPECT_EQ(taps.size(), 2u);
}

}  // namespace
