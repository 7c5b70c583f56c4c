/*
 * Creates hint bubbles at a node or at a point and checks where they open, how they fit their text
 * and when they leave. A new bubble adds itself to the scene that getMainScene finds, through the
 * main scene's mediator if one is registered, and the tests then read its body, arrow and label.
 * Fades advance only as runFrames is called, so opacity and removal are checked after a set number
 * of frames. The facade is shared between tests and is destroyed after each one.
 */
#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "engine/event/EventTouch.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/screens/widgets/SpriteButton.h"

using namespace engine;
using Phase = EventTouch::EventCode;

namespace {

// The world rectangle a node covers.
Rect worldBox(Node* node) {
    // The rectangle starts at zero whatever the anchor, because the transform already accounts for
    // anchor, scale and parents. This makes nodes with different parents comparable.
    return node->getNodeToWorldTransform().apply(Rect(Vec2(), node->getContentSize()));
}

class BubbleWidgetTest : public UiFixture {
protected:
    // A mediator left registered would send the next test's bubbles to another scene. The facade
    // goes first, while the fixture's own objects are still there.
    void TearDown() override {
        Facade::destroyInstance();
        UiFixture::TearDown();
    }

    // A 100 × 50 picture centred at `centre`.
    ui::ImageView* addTarget(const Vec2& centre) {
        ui::ImageView* target = ui::ImageView::create("img/panel.png");
        // Frees the size from that of the picture, so that the 100 × 50 set next holds.
        target->ignoreContentAdaptWithSize(false);
        target->setContentSize({100, 50});
        target->setPosition(centre);
        scene->addChild(target);
        return target;
    }
};

// A target position and the half of the screen it lies in. The flags are written by hand and must
// agree with the centre: on a screen 640 wide, x = 200 is left of the middle and 440 right of it.
struct Quarter {
    const char* name;
    Vec2 centre;
    bool upper, right;
};

class BubbleQuarterTest : public BubbleWidgetTest, public ::testing::WithParamInterface<Quarter> {};

TEST_P(BubbleQuarterTest, OpensTowardsTheCentreFromTheFacingEdge) {
    const Quarter& q = GetParam();
    ui::ImageView* target = addTarget(q.centre);
    BubbleWidget* bubble = BubbleWidget::create(target, "Connect to play online", {0, 0});
    ASSERT_NE(bubble, nullptr) << q.name;
    EXPECT_EQ(bubble->getParent(), scene);
    // The point: the middle of the node's bottom edge in the upper half, of its top edge in the lower half.
    Vec2 point(q.centre.x, q.centre.y + (q.upper ? -25 : 25));
    // The target is 50 high, so the point is 25 from its centre: 720 - 25 = 695 in the upper half,
    // 240 + 25 = 265 in the lower.
    EXPECT_EQ(bubble->getPosition(), point) << q.name;

    Rect body = worldBox(bubble->getBody());
    Rect arrow = worldBox(bubble->getArrow());
    if (q.upper) {
        EXPECT_LT(body.getMaxY(), point.y) << q.name;  // hangs below the point
        EXPECT_NEAR(arrow.getMaxY(), point.y, 1.0f) << q.name;
        // The arrow's picture points down, which suits a bubble above its point; below the point
        // it is turned over.
        EXPECT_TRUE(bubble->getArrow()->isFlippedY());
    } else {
        EXPECT_GT(body.getMinY(), point.y) << q.name;  // sits above it
        EXPECT_NEAR(arrow.getMinY(), point.y, 1.0f) << q.name;
        EXPECT_FALSE(bubble->getArrow()->isFlippedY());
    }
    if (q.right) {
        EXPECT_LT(body.getMidX(), point.x) << q.name;  // opens to the left
    } else {
        EXPECT_GT(body.getMidX(), point.x) << q.name;  // opens to the right
    }
    // The body moves sideways, but the arrow stays over the point.
    EXPECT_NEAR(arrow.getMidX(), point.x, 1.0f) << q.name;
    // The whole bubble stays on the screen for a node this far in.
    EXPECT_GE(body.getMinX(), 0);
    EXPECT_LE(body.getMaxX(), 640);
}

INSTANTIATE_TEST_SUITE_P(Quarters, BubbleQuarterTest,
                         ::testing::Values(Quarter{"lower left", {200, 240}, false, false},
                                           Quarter{"lower right", {440, 240}, false, true},
                                           Quarter{"upper left", {200, 720}, true, false},
                                           Quarter{"upper right", {440, 720}, true, true}));

TEST_F(BubbleWidgetTest, OffsetAndScaleOfTheNodeCount) {
    ui::ImageView* target = addTarget({440, 240});
    target->setScale(2.0f);
    // The offset is not multiplied by the node's scale: 240 + 50 + 20 = 310, where a scaled offset
    // would give 330.
    BubbleWidget* bubble = BubbleWidget::create(target, "x", {0, 20});
    ASSERT_NE(bubble, nullptr);
    // Scaled height 100: the top edge is 50 above the centre, then 20 more for the offset.
    EXPECT_EQ(bubble->getPosition(), Vec2(440, 310));
}

TEST_F(BubbleWidgetTest, LongTextMakesTheBodyTallerAndKeepsTheTextInside) {
    BubbleWidget* bubble = BubbleWidget::create(Vec2(320, 200), "short");
    ASSERT_NE(bubble, nullptr);
    ui::ImageView* body = bubble->getBody();
    float width = body->getContentSize().width;
    float oneLine = body->getContentSize().height;
    EXPECT_EQ(bubble->getLabel()->getLineCount(), 1u);
    // The body is the text's height plus 20, which leaves 10 above and 10 below once the label is
    // centred.
    EXPECT_EQ(oneLine, bubble->getLabel()->getRenderedSize().height + 20);

    // The same bubble is laid out again. Its width stays, so the longer text has to wrap and only
    // the height grows.
    bubble->setText("You need a connection to the game server to play online against other players");
    EXPECT_GT(bubble->getLabel()->getLineCount(), 2u);
    EXPECT_EQ(body->getContentSize().width, width);
    EXPECT_EQ(body->getContentSize().height, bubble->getLabel()->getRenderedSize().height + 20);
    EXPECT_LE(bubble->getLabel()->getRenderedSize().width, width - 20);
    Rect text = worldBox(bubble->getLabel());
    Rect box = worldBox(body);
    // A body that grew without moving its label would fail here.
    EXPECT_NEAR(text.getMidY(), box.getMidY(), 1.0f);
    EXPECT_NEAR(text.getMidX(), box.getMidX(), 1.0f);
}

TEST_F(BubbleWidgetTest, FadesInAndGoesAwayAtTheNextTapWhileTheTapStillReachesButtons) {
    ui::ImageView* target = addTarget({320, 100});
    int clicks = 0;
    // The SpriteButton is a temporary, gone after this statement; the listener has to live on with
    // the target.
    SpriteButton(target).addTouchEventListener(
        [&](Ref*, ui::TouchEventType type) { clicks += type == ui::TouchEventType::Ended; }, true, false);
    BubbleWidget* bubble = BubbleWidget::create(Vec2(320, 600), "hello");
    ASSERT_NE(bubble, nullptr);
    // The bubble removes itself from the scene, so this reference keeps it alive for the last
    // check. The release at the end balances it.
    bubble->retain();
    EXPECT_EQ(bubble->getBody()->getOpacity(), 0);
    runFrames(15);
    EXPECT_EQ(bubble->getBody()->getOpacity(), 255);

    touch(Phase::Began, {320, 100});
    touch(Phase::Ended, {320, 100});
    // The tap that dismisses the bubble must not be swallowed by it, or the button would get no
    // click.
    EXPECT_EQ(clicks, 1);
    // After 6 frames the fade is under way and the bubble is still in the scene; 10 frames later
    // it must be gone.
    runFrames(6);
    EXPECT_LT(bubble->getBody()->getOpacity(), 255);
    EXPECT_EQ(bubble->getParent(), scene);
    runFrames(10);
    EXPECT_EQ(bubble->getParent(), nullptr);
    bubble->release();
}

TEST_F(BubbleWidgetTest, SeveralBubblesAllGoAtOneTap) {
    ASSERT_NE(BubbleWidget::create(Vec2(100, 100), "one"), nullptr);
    ASSERT_NE(BubbleWidget::create(Vec2(500, 800), "two"), nullptr);
    // Counted with both bubbles in place, so the tap must remove exactly two children.
    size_t children = scene->getChildrenCount();
    touch(Phase::Began, {10, 10});
    touch(Phase::Ended, {10, 10});
    runFrames(20);
    EXPECT_EQ(scene->getChildrenCount(), children - 2);
}

// Stands in for the main scene's mediator: its content lives in a scene of its own.
class MainSceneStandIn : public Mediator {
public:
    explicit MainSceneStandIn(Node* content) : Mediator("MainSceneMediator"), _content(content) {}
    Node* getContent() override { return _content; }

private:
    // Held without a reference, so the node must outlive the mediator.
    Node* _content;
};

TEST_F(BubbleWidgetTest, BubblesGoToTheSceneOfTheMainSceneMediator) {
    Scene* main = Scene::create();
    // This scene is not the one being run, so the test keeps it alive itself.
    main->retain();
    Node* layer = Node::create();
    Node* content = Node::create();
    main->addChild(layer);
    // The content sits two levels down, so looking only at its direct parent would find the layer
    // and not the scene.
    layer->addChild(content);
    Facade::getInstance()->registerMediator(new MainSceneStandIn(content));
    EXPECT_EQ(BubbleWidget::getMainScene(), main);
    BubbleWidget* bubble = BubbleWidget::create(Vec2(10, 10), "x");
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->getParent(), main);
    // Removed before the scene is released, so that the mediator does not outlast the content it
    // points to.
    Facade::getInstance()->removeMediator("MainSceneMediator");
    main->release();
}

TEST_F(BubbleWidgetTest, NoneWithoutTheLayoutOrTheAnchor) {
    EXPECT_EQ(BubbleWidget::create(static_cast<Node*>(nullptr), "x", {0, 0}), nullptr);
    FileUtils::getInstance()->setResourceRoot("/nonexistent");
    // Files found earlier are remembered, so without the purge the layout could still be found
    // under the old root.
    FileUtils::getInstance()->purgeCachedEntries();
    EXPECT_EQ(BubbleWidget::create(Vec2(10, 10), "x"), nullptr);
    EXPECT_TRUE(logged({"Bubble.csb"}));
}

}  // namespace
