/*
 * Checks how touches reach plain Widgets: which widget gets them, which phases it reports and when
 * it refuses them. The helper makes touch-enabled widgets that write their name and phase into one
 * shared journal, so the order of the entries shows the order of delivery between widgets. The
 * tests send touches through the fixture and compare the journal, clearing it before the next part
 * where an earlier one has written to it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/event/EventTouch.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Widget.h"

using namespace engine;
using namespace engine::ui;
using Phase = EventTouch::EventCode;

namespace {

class WidgetTest : public UiFixture {
protected:
    // A touch-enabled 100 × 100 widget at (x, y) that logs "name:phase".
    Widget* addWidget(const std::string& name, float x, float y, Node* parent = nullptr, int z = 0) {
        Widget* widget = Widget::create();
        widget->setName(name);
        widget->setContentSize({100, 100});
        widget->setPosition(x, y);
        widget->setTouchEnabled(true);
        // The name is copied into the lambda, because the reference parameter is not valid when
        // the touch comes later.
        widget->addTouchEventListener([this, name](Ref*, TouchEventType type) {
            // Indexed by the numeric value of the phase, so the words must keep the order of the
            // TouchEventType values.
            static const char* names[] = {"began", "moved", "ended", "cancelled"};
            journal.push_back(name + ":" + names[static_cast<int>(type)]);
        });
        (parent ? parent : scene)->addChild(widget, z);
        // The parent owns the widget. The returned pointer is good as long as it stays in the
        // tree.
        return widget;
    }

    void tap(const Vec2& at) {
        touch(Phase::Began, at);
        touch(Phase::Ended, at);
    }

    std::vector<std::string> journal;
};

TEST_F(WidgetTest, ReportsEachPhaseAndWhereTheTouchWas) {
    // Covers 100..200 on both axes, as the position is its bottom-left corner.
    Widget* w = addWidget("w", 100, 100);
    touch(Phase::Began, {150, 150});
    touch(Phase::Moved, {160, 150});
    touch(Phase::Ended, {170, 150});
    EXPECT_EQ(journal, (std::vector<std::string>{"w:began", "w:moved", "w:ended"}));
    // The three positions are kept apart and in world coordinates, so a later phase does not
    // overwrite where the touch began.
    EXPECT_EQ(w->getTouchBeganPosition(), Vec2(150, 150));
    EXPECT_EQ(w->getTouchMovePosition(), Vec2(160, 150));
    EXPECT_EQ(w->getTouchEndPosition(), Vec2(170, 150));
    // Released outside: cancelled.
    journal.clear();
    touch(Phase::Began, {150, 150});
    // No Moved comes first, so the place of the release alone makes this a cancel.
    touch(Phase::Ended, {400, 150});
    EXPECT_EQ(journal, (std::vector<std::string>{"w:began", "w:cancelled"}));
    // A touch cancelled by the system: cancelled.
    journal.clear();
    touch(Phase::Began, {150, 150});
    // Still inside the widget, where a release would have counted as Ended.
    touch(Phase::Cancelled, {150, 150});
    EXPECT_EQ(journal, (std::vector<std::string>{"w:began", "w:cancelled"}));
}

TEST_F(WidgetTest, HitTestUsesTheTransformedContentRectangleEdgesIncluded) {
    Widget* w = addWidget("w", 100, 100);
    w->setScale(2.0f);  // anchored bottom-left: covers 100..300
    EXPECT_TRUE(w->hitTest({300, 300}));
    EXPECT_TRUE(w->hitTest({100, 100}));
    EXPECT_FALSE(w->hitTest({301, 200}));
    // Scaled, the widget reaches 200 from its corner at (100, 100). A clockwise quarter turn sends
    // an offset (x, y) to (y, -x), so the part that lay above the corner now lies below it. The
    // point (150, 150) was covered before and no longer is.
    w->setRotation(90);  // clockwise about its corner: now x 100..300, y -100..100
    EXPECT_TRUE(w->hitTest({150, 0}));
    EXPECT_FALSE(w->hitTest({150, 150}));
}

TEST_F(WidgetTest, TopWidgetSwallowsUnlessItLetsTouchesPassThrough) {
    addWidget("below", 100, 100, nullptr, 0);
    Widget* above = addWidget("above", 100, 100, nullptr, 1);
    tap({150, 150});
    EXPECT_EQ(journal, (std::vector<std::string>{"above:began", "above:ended"}));
    journal.clear();
    above->setSwallowTouches(false);
    tap({150, 150});
    // Each phase goes to the upper widget first and then to the lower one, before the next phase
    // is sent.
    EXPECT_EQ(journal,
              (std::vector<std::string>{"above:began", "below:began", "above:ended", "below:ended"}));
    journal.clear();
    // A widget with touch switched off does not block what is below. A disabled SpriteButton
    // differs in this, since it keeps the touch.
    above->setTouchEnabled(false);
    tap({150, 150});
    EXPECT_EQ(journal, (std::vector<std::string>{"below:began", "below:ended"}));
}

TEST_F(WidgetTest, InvisibleAncestorsAndClippingParentsRefuseTouches) {
    Panel* panel = Panel::create();
    panel->setContentSize({100, 100});
    panel->setPosition(0, 0);
    scene->addChild(panel);
    Widget* child = addWidget("child", 50, 50, panel);  // 50..150, half outside the panel
    EXPECT_TRUE(child->isAncestorsVisible());
    panel->setVisible(false);
    // The child's own visible flag has not changed; the answer comes from its parent.
    EXPECT_FALSE(child->isAncestorsVisible());
    tap({75, 75});
    EXPECT_TRUE(journal.empty());
    panel->setVisible(true);
    // Without clipping the overhanging half of the child would still be there to touch, so this is
    // set before the tap outside the panel.
    panel->setClippingEnabled(true);
    tap({125, 125});  // inside the child, cut away by the panel
    EXPECT_TRUE(journal.empty());
    // Inside the panel's 0..100 and the child's 50..150, so clipping leaves this part touchable.
    tap({75, 75});
    EXPECT_EQ(journal, (std::vector<std::string>{"child:began", "child:ended"}));
}

TEST_F(WidgetTest, ACallbackMayRemoveItsOwnWidget) {
    Widget* w = addWidget("w", 100, 100);
    w->addTouchEventListener([&](Ref* sender, TouchEventType type) {
        // The parent's reference is dropped while the widget is still delivering its own event, so
        // it has to be kept alive until the callback returns.
        if (type == TouchEventType::Ended) static_cast<Node*>(sender)->removeFromParent();
    });
    tap({150, 150});
    // Looked up by name because the pointer w may no longer be valid here.
    EXPECT_EQ(scene->getChildByName("w"), nullptr);
    tap({150, 150});  // nothing left to touch
}

}  // namespace
