/*
 * Runs the layout pass on small widget trees and on a real screen, then compares the resulting
 * rectangles with worked-out ones. Cases for a single widget state its parameters, anchor, size
 * and scale, and the rectangle expected in a 400 × 200 parent. The screen test sets the frame and
 * design size first, because the visible size it compares against follows from them. The last
 * tests check that children are placed against the new size of their parent and that the pass also
 * arranges lists.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "UiFixture.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Widget.h"
#include "game/util/Utils.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Gives the first match in search order, or null. Returning true from the callback ends the
// search, so a later match cannot replace it.
Node* find(Node* root, const std::string& name) {
    Node* found = nullptr;
    root->enumerateChildren("//" + name, [&](Node* node) {
        found = node;
        return true;
    });
    return found;
}

// The widget's scaled content rectangle in its parent.
Rect box(Node* node) {
    return node->getBoundingBox();
}

using LayoutPassTest = UiFixture;

// Rectangles are written as left, bottom, width, height, with y growing upwards. A top margin is
// therefore subtracted from the parent's height.
struct Case {
    const char* name;
    LayoutParameter parameter;
    Vec2 anchor;
    Size size;  // before the pass
    float scale;
    Rect expected;  // the bounding box afterwards, in a 400 × 200 parent
};

class LayoutParameterTest : public UiFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(LayoutParameterTest, FitsTheWidgetToItsParent) {
    const Case& c = GetParam();
    Widget* parent = Widget::create();
    parent->setContentSize({400, 200});
    Widget* widget = Widget::create();
    widget->setAnchorPoint(c.anchor);
    widget->setContentSize(c.size);
    widget->setScale(c.scale);
    // An odd starting position makes untouched axes visible. A case with no vertical rule and a
    // bottom-left anchor must still show 9 as its lower edge, as "left wins over right" does.
    widget->setPosition(7, 9);
    widget->setLayoutParameter(c.parameter);
    parent->addChild(widget);
    LayoutHelper::doLayout(parent);
    // Comparing edges instead of the position makes the expected values independent of the anchor.
    Rect r = box(widget);
    EXPECT_NEAR(r.getMinX(), c.expected.getMinX(), 1e-3) << c.name;
    EXPECT_NEAR(r.getMinY(), c.expected.getMinY(), 1e-3) << c.name;
    EXPECT_NEAR(r.size.width, c.expected.size.width, 1e-3) << c.name;
    EXPECT_NEAR(r.size.height, c.expected.size.height, 1e-3) << c.name;
}

// An absent margin differs from a margin of 0: absent leaves that edge free, while 0 puts the
// widget flush against it.
LayoutParameter make(std::optional<float> left, std::optional<float> right, std::optional<float> bottom,
                     std::optional<float> top) {
    LayoutParameter p;
    p.left = left;
    p.right = right;
    p.bottom = bottom;
    p.top = top;
    return p;
}

// Positions and sizes are fractions of the parent, so 0.5 of a 400 wide parent is 200. The
// position is that of the anchor: with a centred anchor and a width of 50, the left edge lands at
// 175.
LayoutParameter percent(std::optional<float> px, std::optional<float> py, std::optional<float> pw = {},
                        std::optional<float> ph = {}) {
    LayoutParameter p;
    p.percentX = px;
    p.percentY = py;
    p.percentWidth = pw;
    p.percentHeight = ph;
    return p;
}

// With stretching on, both margins of an axis count, whereas otherwise left wins over right.
// Margins of 10 and 20 leave a width of 370 out of 400, and 30 and 40 leave a height of 130 out of
// 200.
LayoutParameter stretched(float left, float right, float bottom, float top) {
    LayoutParameter p = make(left, right, bottom, top);
    p.stretchWidth = p.stretchHeight = true;
    return p;
}

// Top-left corner: 200 - 30 - 40 puts the lower edge at 130. With scale 2 the 50 × 40 widget takes
// up 100 × 80, so flush right and top means 300, 120.
INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutParameterTest,
    ::testing::Values(
        Case{"no parameters leaves it", {}, {0, 0}, {10, 10}, 1, {7, 9, 10, 10}},
        Case{"top-left corner", make(20, {}, {}, 30), {0, 0}, {50, 40}, 1, {20, 130, 50, 40}},
        Case{"bottom-right corner, centred anchor",
             make({}, 10, 5, {}),
             {0.5f, 0.5f},
             {50, 40},
             1,
             {340, 5, 50, 40}},
        Case{"margins count the scaled size",
             make({}, 0, {}, 0),
             {0.5f, 0.5f},
             {50, 40},
             2,
             {300, 120, 100, 80}},
        Case{"left wins over right", make(5, 5, {}, {}), {0, 0}, {50, 40}, 1, {5, 9, 50, 40}},
        Case{"percent position", percent(0.5f, 0.25f), {0.5f, 0.5f}, {50, 40}, 1, {175, 30, 50, 40}},
        Case{"percent size", percent({}, {}, 0.5f, 1.0f), {0, 0}, {50, 40}, 1, {7, 9, 200, 200}},
        Case{"half a percent size", percent({}, {}, {}, 0.5f), {0, 0}, {50, 40}, 1, {7, 9, 50, 100}},
        Case{"stretch with margins", stretched(10, 20, 30, 40), {0, 0}, {1, 1}, 1, {10, 30, 370, 130}},
        Case{"stretch, centred anchor", stretched(0, 0, 0, 0), {0.5f, 0.5f}, {1, 1}, 1, {0, 0, 400, 200}},
        Case{"margin wins over percent",
             [] {
                 // The helpers set either margins or percentages, so this case adds a margin by
                 // hand. Only the vertical axis has one: y comes from the margin of 0, while x
                 // still comes from the percentage.
                 LayoutParameter p = percent(0.5f, 0.5f);
                 p.bottom = 0.0f;
                 return p;
             }(),
             {0.5f, 0.5f},
             {50, 40},
             1,
             {175, 0, 50, 40}}));

// The sample screen fitted to the design size, to a taller phone (640 × 1138) and to a wider tablet
// (640 × 853: wider for its height).
struct Screen {
    float width, height;
};

class ScreenFitTest : public UiFixture, public ::testing::WithParamInterface<Screen> {};

TEST_P(ScreenFitTest, LoadingScreenFollowsTheVisibleSize) {
    Director* director = Director::getInstance();
    const Screen& s = GetParam();
    director->setFrameSize({s.width, s.height});
    // The width stays at 640 and the height follows the frame: 640 × 1920 / 1080 is about 1138,
    // and 640 × 2048 / 1536 is about 853.
    director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    Node* root = LayoutLoader::createNode("LoadingScreen.csb");
    ASSERT_NE(root, nullptr);
    Utils::doLayout(root);
    Size visible = director->getVisibleSize();
    // The root takes on the visible size and origin, whatever size the file gave it.
    EXPECT_EQ(root->getContentSize(), visible);
    EXPECT_EQ(root->getPosition(), director->getVisibleOrigin());

    // The gold icon stays in the top-right corner, 24 from the right and 26 from the top.
    Rect gold = box(find(root, "goldIcon"));
    // At the design size this means a right edge at 616 and a top edge at 934.
    EXPECT_NEAR(gold.getMaxX(), visible.width - 24, 1e-3);
    EXPECT_NEAR(gold.getMaxY(), visible.height - 26, 1e-3);
    // The run panel sits 40 above the bottom, centred.
    Rect run = box(find(root, "panelRun"));
    EXPECT_NEAR(run.getMinY(), 40, 1e-3);
    EXPECT_NEAR(run.getMidX(), visible.width / 2, 1e-3);
    // The curtain halves meet at the middle of the screen and cover it whole.
    Node* up = find(root, "panelUp");
    // World coordinates are needed to compare the panel with the screen. Its lower left corner is
    // converted, and the panel's own unscaled size is added.
    Rect upWorld(up->convertToWorldSpace(Vec2()), up->getContentSize());
    EXPECT_NEAR(upWorld.getMinY(), visible.height / 2, 1e-3);
    // The panel may reach past the screen at the sides and the top, but must not fall short of
    // them.
    EXPECT_LE(upWorld.getMinX(), 0);
    EXPECT_GE(upWorld.getMaxX(), visible.width);
    EXPECT_GE(upWorld.getMaxY(), visible.height);
    // A button stays big enough for a thumb.
    Rect play = box(find(root, "playBtn"));
    EXPECT_GE(play.size.height, 88);
}

INSTANTIATE_TEST_SUITE_P(Screens, ScreenFitTest,
                         ::testing::Values(Screen{640, 960}, Screen{1080, 1920}, Screen{1536, 2048}));

// The root is resized to 800 × 1200 after loading. The child "top" then becomes 800 wide by
// stretching and 600 high by percentage, and "corner" must be placed in that new size: 800 - 10
// and 600 - 10 give 790, 590.
TEST_F(LayoutPassTest, NestedWidgetsFollowTheirResizedParents) {
    const char* text =
        R"({"format": 1, "root": {"type": "Widget", "name": "root", "size": [640, 960], "children": [
        {"type": "Widget", "name": "top", "layout": {"stretchWidth": true, "left": 0, "right": 0, "top": 0,
                                                      "percentSize": [null, 0.5]},
         "children": [{"type": "Widget", "name": "corner", "size": [10, 10], "layout": {"right": 0, "top": 0}}]}
    ]}})";
    Node* root = LayoutLoader::createNodeFromText(text, "nested.csb");
    ASSERT_NE(root, nullptr);
    root->setContentSize({800, 1200});
    LayoutHelper::doLayout(root);
    Node* top = find(root, "top");
    EXPECT_EQ(box(top), Rect(0, 600, 800, 600));
    EXPECT_EQ(box(find(root, "corner")), Rect(790, 590, 10, 10));
}

// The list is not laid out by the test itself; the pass has to reach it as a child. Three items of
// 40 make 120, and the first one sits at the top, 120 - 40 = 80.
TEST_F(LayoutPassTest, ListViewsAreArrangedByThePass) {
    ListView* list = ListView::create();
    list->setContentSize({100, 100});
    for (int i = 0; i < 3; ++i) {
        Widget* item = Widget::create();
        item->setContentSize({100, 40});
        list->pushBackCustomItem(item);
    }
    Widget* root = Widget::create();
    root->addChild(list);
    LayoutHelper::doLayout(root);
    EXPECT_EQ(list->getInnerContainerSize(), Size(100, 120));
    EXPECT_EQ(list->getItem(0)->getPosition(), Vec2(0, 80));
    EXPECT_EQ(list->getItem(2)->getPosition(), Vec2(0, 0));
}

}  // namespace
