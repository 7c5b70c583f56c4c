#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Panel.h"
#include "engine/ui/Text.h"

using namespace engine;
using namespace engine::ui;

namespace {

// The first node named `name` by the recursive search the screens use ("//" + name).
Node* find(Node* root, const std::string& name) {
    // Stays null when nothing matches. dynamic_cast passes that null on, so a missing node and a
    // node of the wrong class look the same to a caller.
    Node* found = nullptr;
    root->enumerateChildren("//" + name, [&](Node* node) {
        // Returning true ends the search. Without it a later match would overwrite found, and the
        // last node of that name would be returned.
        found = node;
        return true;
    });
    return found;
}

class LayoutLoaderTest : public UiFixture {
protected:
    void TearDown() override {
        // The hook is static and outlives the fixture. One test installs a lambda that holds a
        // local vector by reference, so a hook left in place would write to a dead object on the
        // next load.
        LayoutLoader::setTextWidgetHook(nullptr);
        TearDownScratch();
        UiFixture::TearDown();
    }

    void TearDownScratch() {
        // The path is empty when the test wrote no layout, and then there is no folder to delete.
        if (!scratch.empty()) std::filesystem::remove_all(scratch);
    }

    // Writes a layout into a scratch folder of this process, which becomes a search path, and returns its
    // name ("test_layouts/" + name).
    std::string writeLayout(const std::string& name, const std::string& text) {
        // The first call in a test makes the folder and registers it. Later calls find the path
        // set and reuse both, so the search path is added once per fixture object.
        if (scratch.empty()) {
            // The process id keeps test processes that run at the same time apart: process 4242
            // gets pendula_ui_4242 in the temporary directory.
            scratch = (std::filesystem::temp_directory_path() / ("pendula_ui_" + std::to_string(getpid())))
                          .string();
            std::filesystem::create_directories(scratch + "/test_layouts");
            FileUtils::getInstance()->addSearchPath(scratch);
        }
        std::string relative = "test_layouts/" + name;
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test tries to load it.
        std::ofstream(scratch + "/" + relative) << text;
        // Comes after the write, so that a lookup cached before the file existed cannot hide it.
        FileUtils::getInstance()->purgeCachedEntries();
        return relative;
    }

    // Empty until the first writeLayout() call. Google Test builds a new fixture object for each
    // test, so every test starts without a folder.
    std::string scratch;
};

TEST_F(LayoutLoaderTest, BubbleHasTheNodesTheWidgetNeeds) {
    Node* root = LayoutLoader::createNode("Bubble.csb");
    ASSERT_NE(root, nullptr);
    auto* body = dynamic_cast<ImageView*>(find(root, "imageBack"));
    auto* label = dynamic_cast<Text*>(find(root, "labelText"));
    auto* arrow = dynamic_cast<Sprite*>(find(root, "spriteArrow"));
    auto* back = dynamic_cast<Panel*>(find(root, "panelBack"));
    // Stops the test before the pointers are used below, whether a node is missing or has another
    // class than the widget expects.
    ASSERT_TRUE(body && label && arrow && back);
    EXPECT_EQ(label->getParent(), body);
    EXPECT_EQ(arrow->getParent(), body);
    EXPECT_TRUE(body->isScale9Enabled());
    EXPECT_EQ(body->getContentSize(), Size(300, 100));
    EXPECT_EQ(body->getAnchorPoint(), Vec2(0.85f, 0.0f));
    EXPECT_NE(arrow->getSpriteFrame(), nullptr);
    EXPECT_TRUE(back->isTouchEnabled());
    EXPECT_FALSE(back->isSwallowTouches());
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty list. The other log checks of this form rely on the same rule.
    EXPECT_TRUE(logs.empty()) << logs.front();
}

// Of two nodes with the same name, the search must return the shallower one. A depth-first walk
// could return a price from inside a boost button instead of the player's gold.
TEST_F(LayoutLoaderTest, NameSearchFindsTheFirstMatchBreadthFirstAtEachLevel) {
    Node* root = LayoutLoader::createNode("LoadingScreen.csb");
    ASSERT_NE(root, nullptr);
    // "goldLabel" is both a direct child (the player's gold) and inside each boost button (its price).
    Node* gold = find(root, "goldLabel");
    ASSERT_NE(gold, nullptr);
    EXPECT_EQ(gold->getParent(), root);
    Node* magnet = find(root, "magnet");
    ASSERT_NE(magnet, nullptr);
    // Looks among the direct children of magnet, so it reaches the button's own price and not the
    // label of the same name under the root.
    auto* price = dynamic_cast<Text*>(magnet->getChildByName("goldLabel"));
    ASSERT_NE(price, nullptr);
    EXPECT_EQ(price->getString(), "50");
    // EXPECT lets the loop go on after a failure, so one run reports all the missing names.
    for (const char* name : {"panelUp", "panelDown", "panelRun", "panelBuy", "searchLabel", "goldIcon",
                             "playBtn", "cancelBtn", "local", "v", "check_box", "catapult", "funnel"})
        EXPECT_NE(find(root, name), nullptr) << name;
    EXPECT_TRUE(logs.empty()) << logs.front();
}

TEST_F(LayoutLoaderTest, TextHookSeesEveryTextWithItsPropertiesAlreadySet) {
    struct Seen {
        std::string name, property, text;
        float fontSize;
    };
    std::vector<Seen> seen;
    LayoutLoader::setTextWidgetHook([&](Text* text) {
        seen.push_back({text->getName(), text->getCustomProperty(), text->getString(), text->getFontSize()});
    });
    ASSERT_NE(LayoutLoader::createNode("LoadingScreen.csb"), nullptr);
    // Every text of the file, each once (the three boosts' descriptions among them).
    EXPECT_EQ(seen.size(), 12u);
    auto play =
        std::find_if(seen.begin(), seen.end(), [](const Seen& s) { return s.property == "T[ZRK,ui,play]"; });
    ASSERT_NE(play, seen.end());
    EXPECT_EQ(play->name, "label");
    EXPECT_EQ(play->text, "Play");
    EXPECT_EQ(play->fontSize, 40.0f);

    // The hook's changes stay; replacing the hook replaces it, an empty one removes it.
    LayoutLoader::setTextWidgetHook(
        [](Text* text) { text->setString("[" + text->getCustomProperty() + "]"); });
    Node* root = LayoutLoader::createNode("LoadingScreen.csb");
    EXPECT_EQ(dynamic_cast<Text*>(find(root, "searchText"))->getString(), "[T[ZRK,ui,search]]");
    size_t before = seen.size();
    LayoutLoader::setTextWidgetHook(nullptr);
    LayoutLoader::createNode("LoadingScreen.csb");
    EXPECT_EQ(seen.size(), before);
}

// Most pairs of values differ within themselves, such as position 10, 20 and scale 2, 3, so
// swapped axes would show up.
TEST_F(LayoutLoaderTest, EveryNodeTypeAndMemberIsBuilt) {
    const char* text =
        R"({"format": 1, "root": {"type": "Widget", "name": "root", "size": [640, 960], "children": [
        {"type": "Sprite", "name": "sprite", "frame": "img/star.png", "position": [10, 20], "anchor": [0, 1],
         "scale": [2, 3], "rotation": 45, "opacity": 128, "color": [255, 0, 0], "visible": false, "zOrder": 4,
         "tag": 7, "flipX": true, "cascadeOpacity": true},
        {"type": "ImageView", "name": "image", "frame": "img/panel.png", "scale9": [20, 20, 20, 20], "size": [300, 50],
         "touchEnabled": true, "swallowTouches": false, "customProperty": "x;y"},
        {"type": "Text", "name": "text", "text": "Hello world", "fontSize": 30, "maxWidth": 60, "textColor": [1, 2, 3, 4],
         "outline": {"color": [0, 0, 0, 255], "size": 2}, "glow": [255, 0, 0, 255], "gray": true, "hAlign": "left"},
        {"type": "Panel", "name": "panel", "backgroundColor": [10, 20, 30], "backgroundOpacity": 100, "clipping": true},
        {"type": "ListView", "name": "list", "size": [200, 300], "direction": "horizontal", "itemMargin": 5,
         "scrollBar": false, "gravity": "top", "children": [
            {"type": "Widget", "name": "item0", "size": [50, 50]}, {"type": "Widget", "name": "item1", "size": [50, 50]}]},
        {"type": "ScrollView", "name": "scroll", "size": [100, 100], "innerSize": [100, 400],
         "children": [{"type": "Node", "name": "inside"}]},
        {"type": "TextField", "name": "field", "placeholder": "name", "maxLength": 12},
        {"type": "ParticleSystem", "name": "particles", "totalParticles": 30, "life": 2, "angle": 45,
         "startColor": [255, 255, 0, 255], "positionType": "grouped", "autoStart": false},
        {"type": "SpriteSheet", "name": "sheet", "texture": "rope_hero.png"},
        {"type": "DrawNode", "name": "draw", "lineWidth": 3}
    ]}})";
    Node* root = LayoutLoader::createNodeFromText(text, "types.csb");
    ASSERT_NE(root, nullptr);
    // An empty log shows that the loader complained about no member. For the TextField,
    // SpriteSheet and DrawNode children this and the non-null root are the whole check.
    EXPECT_TRUE(logs.empty()) << logs.front();

    auto* sprite = dynamic_cast<Sprite*>(root->getChildByName("sprite"));
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(sprite->getPosition(), Vec2(10, 20));
    EXPECT_EQ(sprite->getAnchorPoint(), Vec2(0, 1));
    EXPECT_EQ(sprite->getScaleX(), 2.0f);
    EXPECT_EQ(sprite->getScaleY(), 3.0f);
    EXPECT_EQ(sprite->getRotation(), 45.0f);
    EXPECT_EQ(sprite->getOpacity(), 128);
    EXPECT_EQ(sprite->getColor(), Color3B(255, 0, 0));
    EXPECT_FALSE(sprite->isVisible());
    EXPECT_EQ(sprite->getLocalZOrder(), 4);
    EXPECT_EQ(sprite->getTag(), 7);
    EXPECT_TRUE(sprite->isFlippedX());
    EXPECT_TRUE(sprite->isCascadeOpacityEnabled());
    // The JSON gives the sprite no size, so this one comes from its frame. Scale is not part of
    // it; with scale it would be 96 × 144.
    EXPECT_EQ(sprite->getContentSize(), Size(48, 48));

    auto* image = dynamic_cast<ImageView*>(root->getChildByName("image"));
    EXPECT_EQ(image->getContentSize(), Size(300, 50));
    EXPECT_TRUE(image->isTouchEnabled());
    EXPECT_FALSE(image->isSwallowTouches());
    EXPECT_EQ(image->getCustomProperty(), "x;y");

    auto* label = dynamic_cast<Text*>(root->getChildByName("text"));
    EXPECT_EQ(label->getFontSize(), 30.0f);
    EXPECT_EQ(label->getLineCount(), 2u);  // "Hello" / "world" at 60 points
    EXPECT_EQ(label->getTextColor(), Color4B(1, 2, 3, 4));
    EXPECT_EQ(label->getOutlineSize(), 2.0f);
    EXPECT_TRUE(label->isGlowEnabled());
    EXPECT_EQ(label->getGlowColor(), Color4B(255, 0, 0, 255));
    EXPECT_TRUE(label->isGray());
    EXPECT_EQ(label->getTextHorizontalAlignment(), TextHAlign::Left);

    auto* panel = dynamic_cast<Panel*>(root->getChildByName("panel"));
    EXPECT_EQ(panel->getBackgroundColor(), Color3B(10, 20, 30));
    EXPECT_EQ(panel->getBackgroundColorOpacity(), 100);
    EXPECT_TRUE(panel->isClippingEnabled());

    auto* list = dynamic_cast<ListView*>(root->getChildByName("list"));
    // Children of a ListView become its items, in file order. The count is asserted because
    // getItem(1) is dereferenced next.
    ASSERT_EQ(list->getItems().size(), 2u);
    EXPECT_EQ(list->getItem(1)->getName(), "item1");
    EXPECT_EQ(list->getDirection(), ScrollDirection::Horizontal);
    EXPECT_EQ(list->getGravity(), ListView::Gravity::Top);
    EXPECT_EQ(list->getItemsMargin(), 5.0f);
    EXPECT_FALSE(list->isScrollBarEnabled());

    auto* scroll = dynamic_cast<ScrollView*>(root->getChildByName("scroll"));
    EXPECT_EQ(scroll->getInnerContainerSize(), Size(100, 400));
    // Children of a ScrollView go into its inner container, so that they move with the scrolled
    // content.
    EXPECT_EQ(scroll->getInnerContainer()->getChildByName("inside")->getName(), "inside");
    // The view height of 100 minus the content height of 400 gives -300.
    EXPECT_EQ(scroll->getInnerContainerPosition(), Vec2(0, -300));  // the top end shows first

    auto* particles = dynamic_cast<ParticleSystem*>(root->getChildByName("particles"));
    EXPECT_EQ(particles->getConfig().totalParticles, 30);
    EXPECT_EQ(particles->getConfig().angle, 45.0f);
    EXPECT_EQ(particles->getConfig().positionType, ParticleSystem::PositionType::Grouped);
    EXPECT_FALSE(particles->isActive());
    // The JSON names no frame for the particles, so a usable one has to be there by default.
    EXPECT_NE(particles->getSpriteFrame(), nullptr);
}

// A child with a "file" member becomes the root of that file itself, with no wrapper node in
// between. Members given beside "file" replace those of the inner root, and the others stay.
TEST_F(LayoutLoaderTest, NestedLayoutIsBuiltInPlaceWithOverrides) {
    std::string inner = writeLayout("inner.csb", R"({"format": 1, "root": {"type": "Widget", "name": "inner",
        "size": [50, 60], "position": [1, 1], "children": [{"type": "Text", "name": "caption", "text": "in"}]}})");
    // The inner file is written first because its returned name is spliced into this JSON.
    std::string outer = writeLayout("outer.csb", R"({"format": 1, "root": {"type": "Node", "name": "outer",
        "children": [{"file": ")" + inner + R"(", "name": "row", "position": [5, 6],
                      "children": [{"type": "Node", "name": "extra"}]}]}})");
    Node* root = LayoutLoader::createNode(outer);
    ASSERT_NE(root, nullptr);
    Node* row = root->getChildByName("row");
    ASSERT_NE(row, nullptr);
    // Only the inner file says Widget, so the class must come from there. Position 5, 6 replaces
    // the inner 1, 1, while the size of 50 × 60 has no override and is kept.
    EXPECT_NE(dynamic_cast<Widget*>(row), nullptr);
    EXPECT_EQ(row->getPosition(), Vec2(5, 6));
    EXPECT_EQ(row->getContentSize(), Size(50, 60));
    // The child lists are merged: caption comes from the inner file and extra from the entry that
    // includes it.
    EXPECT_NE(row->getChildByName("caption"), nullptr);
    EXPECT_NE(row->getChildByName("extra"), nullptr);
}

TEST_F(LayoutLoaderTest, LayoutIncludingItselfIsCutWithALogLine) {
    // The path inside the JSON must equal the name writeLayout() returns. Otherwise the test would
    // exercise a missing file and not a loop.
    std::string loop = writeLayout("loop.csb", R"({"format": 1, "root": {"type": "Node", "name": "a",
        "children": [{"file": "test_layouts/loop.csb", "name": "again"}]}})");
    Node* root = LayoutLoader::createNode(loop);
    ASSERT_NE(root, nullptr);
    // The self-reference becomes a plain node; the tree stays finite.
    Node* again = root->getChildByName("again");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->getChildren().empty());
    EXPECT_TRUE(logged({"loop.csb", "includes itself"}));
}

// A document that must be refused as a whole, with a piece of the log line expected for it.
struct Refused {
    const char* text;
    const char* problem;
};

class RefusedLayoutTest : public LayoutLoaderTest, public ::testing::WithParamInterface<Refused> {};

// The same text goes through the node loader and the timeline loader, and both must refuse it:
// {"format": 1} has no root and gives null from either. The log is checked after both calls.
TEST_P(RefusedLayoutTest, GivesNoTreeAndALineNamingTheFile) {
    EXPECT_EQ(LayoutLoader::createNodeFromText(GetParam().text, "broken.csb"), nullptr);
    EXPECT_EQ(LayoutLoader::createTimelineFromText(GetParam().text, "broken.csb"), nullptr);
    EXPECT_TRUE(logged({"broken.csb", GetParam().problem}));
}

// The cases go from the outside in: text that does not parse, JSON that is not an object, a
// "format" that is missing or 7, and a "root" that is missing or an array.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLayoutTest,
    ::testing::Values(Refused{"", "not valid JSON"}, Refused{"{\"format\": 1, \"root\": {", "not valid JSON"},
                      Refused{"\"text\"", "not an object"}, Refused{"{\"root\": {}}", "format"},
                      Refused{"{\"format\": 7, \"root\": {}}", "format"}, Refused{"{\"format\": 1}", "root"},
                      Refused{"{\"format\": 1, \"root\": []}", "root"}));

// The node text must be one complete JSON value, though not necessarily an object, as 17 shows. It
// is spliced into an array, so a syntax error in it would get the whole document refused.
struct Damaged {
    const char* node;     // the damaged node's JSON
    const char* problem;  // what the log line says
};

class DamagedNodeTest : public LayoutLoaderTest, public ::testing::WithParamInterface<Damaged> {};

TEST_P(DamagedNodeTest, KeepsTheRestOfTheTree) {
    std::string text =
        std::string(R"({"format": 1, "root": {"type": "Node", "name": "root", "children": [)") +
        GetParam().node + R"(, {"type": "Node", "name": "after"}]}})";
    Node* root = LayoutLoader::createNodeFromText(text, "damaged.csb");
    ASSERT_NE(root, nullptr);
    // This sibling follows the damaged entry in the array, so finding it proves that the loader
    // went on after the problem.
    EXPECT_NE(root->getChildByName("after"), nullptr);
    EXPECT_TRUE(logged({"damaged.csb", GetParam().problem}));
}

// Covers an unknown type, members of the wrong JSON type, an entry that is no object, members that
// do not suit the node, paths that leave the package, and files or frames that do not exist.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedNodeTest,
    ::testing::Values(
        Damaged{R"({"type": "Gizmo", "name": "x"})", "unknown type Gizmo"},
        Damaged{R"({"type": "Node", "name": "x", "position": "10,20"})", "\"position\" must be [x, y]"},
        Damaged{R"({"type": "Node", "name": "x", "tag": 1.5})", "\"tag\" must be an integer"},
        Damaged{R"({"type": "Node", "name": "x", "visible": 1})", "\"visible\" must be true or false"},
        Damaged{R"({"type": "Node", "name": "x", "children": {}})", "\"children\" must be an array"},
        Damaged{R"(17)", "not a node object"},
        Damaged{R"({"type": "Sprite", "name": "x", "frame": "img/none.png"})", "no sprite frame"},
        Damaged{R"({"type": "Node", "name": "x", "layout": {"left": 1}})", "belong to widgets"},
        Damaged{R"({"type": "Widget", "name": "x", "layout": {"percentSize": [1]}})", "percentSize"},
        Damaged{R"({"type": "Text", "name": "x", "font": "/etc/passwd"})", "inside the package"},
        Damaged{R"({"type": "Node", "name": "x", "file": "../../outside.csb"})", "inside the package"},
        Damaged{R"({"type": "Node", "name": "x", "file": "missing.csb"})", "not found"},
        Damaged{R"({"type": "SpriteSheet", "name": "x", "texture": "missing.png"})", "sprite sheet"}));

TEST_F(LayoutLoaderTest, TreesDeeperThanTheLimitAreCut) {
    std::string text = R"({"format": 1, "root": )";
    // Each round opens a node and its child array, and the second loop closes them in the same
    // number. With the {} in the middle, an uncut tree would go 200 steps below the root.
    for (int i = 0; i < 200; ++i) text += R"({"type": "Node", "children": [)";
    text += "{}";
    for (int i = 0; i < 200; ++i) text += "]}";
    text += "}";
    Node* root = LayoutLoader::createNodeFromText(text, "deep.csb");
    ASSERT_NE(root, nullptr);
    int depth = 0;
    // Every node in this document has at most one child, so following the first child reaches the
    // deepest node. The count is of steps, so a root without children gives 0.
    for (Node* node = root; !node->getChildren().empty(); node = node->getChildren().front()) ++depth;
    EXPECT_LE(depth, 65);
    EXPECT_TRUE(logged({"deep.csb", "nested deeper"}));
}

TEST_F(LayoutLoaderTest, EveryPackageLayoutLoadsCleanlyAndItsTracksFindTheirNodes) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(PENDULA_PACKAGE_DIR)) {
        if (entry.path().extension() != ".csb") continue;
        // Only the file name is passed on, so the loader has to find the layout through its search
        // paths.
        std::string name = entry.path().filename().string();
        ++files;
        Node* root = LayoutLoader::createNode(name);
        // A null result ends the whole test here, since the checks below need both the tree and
        // the timeline.
        ASSERT_NE(root, nullptr) << name;
        ActionTimeline* timeline = LayoutLoader::createTimeline(name);
        ASSERT_NE(timeline, nullptr) << name;
        for (const auto& track : timeline->getData().tracks) {
            // find() searches below the root, so the root's own name is compared separately. An
            // empty target needs no node.
            bool found = track.target.empty() || root->getName() == track.target || find(root, track.target);
            EXPECT_TRUE(found) << name << ": no node " << track.target;
        }
        // Animations are stored by name with a pair of numbers. The second of the pair must not
        // lie beyond the timeline's duration.
        for (const auto& animation : timeline->getData().animations)
            EXPECT_LE(animation.second.second, timeline->getDuration()) << name << " " << animation.first;
        EXPECT_TRUE(logs.empty()) << name << ": " << logs.front();
        // Without this, the lines logged for one layout would be reported again for every layout
        // after it.
        logs.clear();
    }
    // Without a minimum, a folder holding no layouts would pass, because the loop would check
    // nothing.
    EXPECT_GE(files, 8);
}

TEST_F(LayoutLoaderTest, MissingFileGivesNull) {
    EXPECT_EQ(LayoutLoader::createNode("NoSuchLayout.csb"), nullptr);
    EXPECT_EQ(LayoutLoader::createTimeline("NoSuchLayout.csb"), nullptr);
    EXPECT_TRUE(logged({"NoSuchLayout.csb", "not found"}));
}

}  // namespace
