#include <gtest/gtest.h>

#include "UiFixture.h"
#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/ui/ListView.h"

using namespace engine;
using namespace engine::ui;

namespace {

using Phase = EventTouch::EventCode;

class ListViewTest : public UiFixture {
protected:
    // A vertical 200 × 300 list at (100, 100) with `count` items 200 × 100, 10 apart.
    ListView* makeList(int count, ScrollDirection direction = ScrollDirection::Vertical) {
        // A horizontal list swaps the two sides of the view and of the items, so the length along
        // the scroll axis is the same in both directions.
        ListView* list = ListView::create();
        list->setDirection(direction);
        list->setContentSize(direction == ScrollDirection::Vertical ? Size(200, 300) : Size(300, 200));
        list->setPosition(100, 100);
        list->setItemsMargin(10);
        for (int i = 0; i < count; ++i) {
            Widget* item = Widget::create();
            item->setContentSize(direction == ScrollDirection::Vertical ? Size(200, 100) : Size(100, 200));
            // The tag keeps the original index, which identifies an item after others before it
            // are removed.
            item->setTag(i);
            list->pushBackCustomItem(item);
        }
        scene->addChild(list);
        // Items only get their places in a layout, so it is forced here instead of waiting for a
        // frame.
        list->forceDoLayout();
        return list;
    }

    // Where the centre of item `index` is shown, in the list's coordinates.
    static Vec2 shownCentre(ListView* list, size_t index) {
        // The item's box is in the coordinates of the inner container. Adding the container's
        // position turns it into the list's: item 5 has its centre at 490, and a container at -340
        // shows it at 150.
        Rect box = list->getItem(index)->getBoundingBox();
        return Vec2(box.getMidX(), box.getMidY()) + list->getInnerContainerPosition();
    }
};

TEST_F(ListViewTest, ItemsLineUpFromTheTopWithMargins) {
    ListView* list = makeList(10);
    // Margins lie between items only: 10 × 100 + 9 × 10 = 1090.
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 1090));
    EXPECT_EQ(list->getItem(0)->getBoundingBox(), Rect(0, 990, 200, 100));
    EXPECT_EQ(list->getItem(1)->getBoundingBox(), Rect(0, 880, 200, 100));
    EXPECT_EQ(list->getItem(9)->getBoundingBox(), Rect(0, 0, 200, 100));
    // The first item shows at the top of the view.
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -790));
}

// Centring item 0 would need a position of -890 and item 9 one of 100. Both lie outside the range
// from -790 to 0, so the list stops at the nearer end.
TEST_F(ListViewTest, JumpToItemCentresItWithinTheEnds) {
    ListView* list = makeList(10);
    list->jumpToItem(5, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_EQ(shownCentre(list, 5), Vec2(100, 150));
    // Near the ends the list stops at its edge instead of centring.
    list->jumpToItem(0, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -790));
    list->jumpToItem(9, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
    // Item top on the view's top.
    list->jumpToItem(3, {0.0f, 1.0f}, {0.0f, 1.0f});
    EXPECT_EQ(list->getItem(3)->getBoundingBox().getMaxY() + list->getInnerContainerPosition().y, 300);
    // Out of range: nothing moves.
    Vec2 before = list->getInnerContainerPosition();
    list->jumpToItem(99, {0.5f, 0.5f}, {0.5f, 0.5f});
    EXPECT_EQ(list->getInnerContainerPosition(), before);
}

TEST_F(ListViewTest, ScrollToItemMovesThereOverTime) {
    ListView* list = makeList(10, ScrollDirection::Horizontal);
    EXPECT_EQ(list->getInnerContainerSize(), Size(1090, 200));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
    // Item 4 has its centre at 490, and the middle of the view is at 150, so the scroll runs from
    // 0 to -340.
    list->scrollToItem(4, {0.5f, 0.5f}, {0.5f, 0.5f}, 0.5f);
    EXPECT_TRUE(list->isAutoScrolling());
    // These frames end inside the half second, so the position must lie strictly between start and
    // target. The 20 frames after them carry the scroll past its end.
    runFrames(15);
    float halfway = list->getInnerContainerPosition().x;
    EXPECT_LT(halfway, 0);
    EXPECT_GT(halfway, -340);
    runFrames(20);
    EXPECT_FALSE(list->isAutoScrolling());
    EXPECT_NEAR(shownCentre(list, 4).x, 150, 1e-3);
}

TEST_F(ListViewTest, DraggingScrollsWithinTheEnds) {
    ListView* list = makeList(10);
    Vec2 start(200, 200);  // inside the view, on an item without touch handling
    touch(Phase::Began, start);
    touch(Phase::Moved, start + Vec2(0, 100));
    // Moving the finger up by 100 takes the container from -790 to -690.
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -690));
    touch(Phase::Moved, start + Vec2(0, 5000));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));  // stops at the bottom end
    touch(Phase::Ended, start + Vec2(0, 5000));
    // A touch that starts outside the view does not scroll it.
    touch(Phase::Began, {50, 50});
    // The list stands at its bottom end, where an upward drag would change nothing anyway. This
    // one goes down, so it would show if the list took it.
    touch(Phase::Moved, {50, -100});
    touch(Phase::Ended, {50, -100});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(ListViewTest, TheMouseWheelScrollsTheListUnderThePointerWithinTheEnds) {
    ListView* list = makeList(10);  // 1090 long in a 300 view: y runs from -790 (top shown) to 0
    ListView* sideways = makeList(10, ScrollDirection::Horizontal);
    sideways->setPosition(400, 500);
    EventDispatcher* events = Director::getInstance()->getEventDispatcher();
    auto wheel = [&](float notches, const Vec2& world) {
        events->dispatchMouseScroll(Vec2(0, notches), Director::getInstance()->convertToUI(world));
    };
    ASSERT_EQ(list->getInnerContainerPosition(), Vec2(0, -790));
    // Towards the player: what lies below comes up, one step a notch.
    wheel(-1, {200, 200});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -790 + ScrollView::kWheelStep));
    wheel(2, {200, 200});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, -790)) << "never past the top end";
    wheel(-100, {200, 200});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0)) << "nor past the bottom end";
    // Beside the list, over a hidden list or over a horizontal one: nothing moves.
    wheel(3, {50, 50});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
    list->setVisible(false);
    wheel(3, {200, 200});
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
    const Vec2 across = sideways->getInnerContainerPosition();
    wheel(-2, {450, 550});
    EXPECT_EQ(sideways->getInnerContainerPosition(), across);
    // Two lists one over the other: only the top one scrolls.
    list->setVisible(true);
    ListView* over = makeList(10);
    wheel(1, {200, 200});
    EXPECT_EQ(over->getInnerContainerPosition(), Vec2(0, -790));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
    wheel(-1, {200, 200});
    EXPECT_EQ(over->getInnerContainerPosition(), Vec2(0, -790 + ScrollView::kWheelStep));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(ListViewTest, RemovingItemsRelayoutsAndKeepsTheTopInView) {
    ListView* list = makeList(10);
    list->removeItem(0);
    // The item count changes at once, but the content size needs a layout: 9 × 100 + 8 × 10 = 980.
    list->forceDoLayout();
    EXPECT_EQ(list->getItems().size(), 9u);
    EXPECT_EQ(list->getItem(0)->getTag(), 1);
    EXPECT_EQ(list->getInnerContainerSize().height, 980);
    // An item taken out by other means leaves the list.
    list->getItem(0)->removeFromParent();
    EXPECT_EQ(list->getItems().size(), 8u);
    EXPECT_EQ(list->getItem(0)->getTag(), 2);
    list->removeAllItems();
    list->forceDoLayout();
    EXPECT_TRUE(list->getItems().empty());
    // The inner container does not shrink below the view, so an empty list has nothing to scroll.
    EXPECT_EQ(list->getInnerContainerSize(), Size(200, 300));
    EXPECT_EQ(list->getInnerContainerPosition(), Vec2(0, 0));
}

TEST_F(ListViewTest, RememberedScrollPositionSurvivesARebuild) {
    // The inventory's pattern: remember, remove all, rebuild, restore.
    ListView* list = makeList(10);
    list->jumpToItem(6, {0.5f, 0.5f}, {0.5f, 0.5f});
    // Item 6 has its centre at 380, so the remembered position is 150 - 380 = -230.
    Vec2 remembered = list->getInnerContainerPosition();
    list->removeAllItems();
    for (int i = 0; i < 10; ++i) {
        Widget* item = Widget::create();
        item->setContentSize({200, 100});
        list->pushBackCustomItem(item);
    }
    // Must come before the position is restored. The layout brings the content back to 1090, and
    // only then does -230 lie within the scroll range.
    list->forceDoLayout();
    list->setInnerContainerPosition(remembered);
    EXPECT_EQ(list->getInnerContainerPosition(), remembered);
}

// Gravity moves an item across the scroll direction and leaves its height in the list alone. The
// centred anchor shows that the item's edges are aligned, not its position: flush right puts the
// anchor at 175, flush left at 25.
TEST_F(ListViewTest, GravityAlignsItemsAcross) {
    ListView* list = makeList(0);
    Widget* narrow = Widget::create();
    narrow->setContentSize({50, 100});
    narrow->setAnchorPoint({0.5f, 0.5f});
    list->pushBackCustomItem(narrow);
    list->setGravity(ListView::Gravity::CenterHorizontal);
    list->forceDoLayout();
    // Half of the width of 200 gives x, and 300 less half of the item's 100 gives y.
    EXPECT_EQ(narrow->getPosition(), Vec2(100, 250));
    list->setGravity(ListView::Gravity::Right);
    list->forceDoLayout();
    EXPECT_EQ(narrow->getBoundingBox().getMaxX(), 200);
    list->setGravity(ListView::Gravity::Left);
    list->forceDoLayout();
    EXPECT_EQ(narrow->getBoundingBox().getMinX(), 0);
}

}  // namespace
