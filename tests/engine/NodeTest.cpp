/*
 * Checks the scene graph's Node: its transforms, drawing order, child lookup, opacity and colour
 * cascade, life in the running scene, and reference counts. Nodes come from create() already
 * autoreleased, so a test takes its own reference where a node must outlive its parent or the
 * pool. Adding a subtree to the fixture's scene makes it run, which is what starts its actions and
 * schedules; tests of pure geometry or drawing mostly leave that out. RecordingNode writes draws,
 * entries and exits into a log owned by the test, and the order of that log is then compared.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/action/MoveBy.h"
#include "engine/base/Values.h"
#include "engine/scene/Layer.h"
#include "engine/scene/Node.h"
#include "engine/scene/NullRenderer.h"

using namespace engine;

namespace {

// Compares each component within 0.001, since rotation goes through floating-point sine and cosine
// and rarely gives exact values.
void expectNear(const Vec2& actual, const Vec2& expected, const std::string& what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

// Records the order in which nodes draw and enter or leave the running scene.
class RecordingNode : public Node {
public:
    // The log is borrowed and must outlive any draw, entry or exit of the node. Tests that put
    // recording nodes into the scene therefore remove them before their local log is destroyed.
    static RecordingNode* create(const std::string& name, std::vector<std::string>* log) {
        auto* node = new RecordingNode(log);
        node->setName(name);
        node->autorelease();
        return node;
    }
    void draw(Renderer&, const AffineTransform&) override { _log->push_back(getName()); }
    // Node::onEnter runs first and enters the children, so a child's line comes before its
    // parent's. onExit keeps the same order.
    void onEnter() override {
        Node::onEnter();
        _log->push_back("enter " + getName());
    }
    void onExit() override {
        Node::onExit();
        _log->push_back("exit " + getName());
    }

private:
    explicit RecordingNode(std::vector<std::string>* log) : _log(log) {}
    std::vector<std::string>* _log;
};

// The scene and runFrames used below come from EngineFixture; a node runs only once it is attached
// under that scene.
class NodeTest : public EngineFixture {};

// One point seen from both sides: local in the node's own space and inParent in its parent's. Both
// directions are tested, so a scale of zero would not do here, having no inverse.
struct TransformCase {
    const char* what;
    Vec2 position;
    Vec2 anchor;
    Size size;
    float scaleX, scaleY;
    float rotation;
    bool ignoreAnchor;
    Vec2 local;
    Vec2 inParent;
};

}  // namespace

TEST_F(NodeTest, NodeToParentTransformPlacesScalesAndRotatesAboutTheAnchor) {
    // In "rotation about the anchor" the anchor is (5, 5) in the node and sits at (50, 50). The
    // point (10, 5) is (5, 0) away from it, and a clockwise quarter turn makes that (0, -5),
    // giving (50, 45). In the last row (1, 0) is scaled to (2, 0) and then turned to (0, -2);
    // turning first would give (0, -1).
    const TransformCase cases[] = {
        {"plain offset", {100, 50}, {0, 0}, {10, 10}, 1, 1, 0, false, {0, 0}, {100, 50}},
        {"centre anchor lands on the position",
         {100, 100},
         {0.5f, 0.5f},
         {20, 10},
         1,
         1,
         0,
         false,
         {10, 5},
         {100, 100}},
        {"corner of a centred node", {100, 100}, {0.5f, 0.5f}, {20, 10}, 1, 1, 0, false, {0, 0}, {90, 95}},
        {"rotation is clockwise", {0, 0}, {0, 0}, {10, 10}, 1, 1, 90, false, {1, 0}, {0, -1}},
        {"scale about the anchor", {0, 0}, {0.5f, 0.5f}, {10, 10}, 2, 3, 0, false, {10, 10}, {10, 15}},
        {"rotation about the anchor", {50, 50}, {0.5f, 0.5f}, {10, 10}, 1, 1, 90, false, {10, 5}, {50, 45}},
        {"ignored anchor puts the corner on the position",
         {20, 20},
         {0.5f, 0.5f},
         {10, 10},
         2,
         2,
         0,
         true,
         {0, 0},
         {20, 20}},
        {"scale then rotate", {0, 0}, {0, 0}, {1, 1}, 2, 1, 90, false, {1, 0}, {0, -2}},
    };
    for (const auto& c : cases) {
        Node* node = Node::create();
        node->setContentSize(c.size);
        node->setAnchorPoint(c.anchor);
        node->setIgnoreAnchorPointForPosition(c.ignoreAnchor);
        node->setPosition(c.position);
        node->setScale(c.scaleX, c.scaleY);
        node->setRotation(c.rotation);
        expectNear(node->getNodeToParentTransform().apply(c.local), c.inParent, c.what);
        expectNear(node->getParentToNodeTransform().apply(c.inParent), c.local,
                   std::string(c.what) + " (inverse)");
    }
}

TEST_F(NodeTest, CachedTransformFollowsEveryChange) {
    Node* node = Node::create();
    node->setPosition(10, 0);
    // Reading the transform between changes matters: it gives the node a result to cache, which
    // the next setter must then invalidate.
    expectNear(node->getNodeToParentTransform().apply({0, 0}), {10, 0}, "first");
    node->setPosition(20, 0);
    expectNear(node->getNodeToParentTransform().apply({0, 0}), {20, 0}, "after move");
    node->setRotation(180);
    // Half a turn takes (1, 0) to (-1, 0), and the position adds 20, hence 19.
    expectNear(node->getNodeToParentTransform().apply({1, 0}), {19, 0}, "after rotation");
    node->setContentSize({4, 4});
    node->setAnchorPoint({0.5f, 0.5f});
    // The anchor of a 4 by 4 node is now (2, 2), and that point lands on the position whatever the
    // rotation.
    expectNear(node->getNodeToParentTransform().apply({2, 2}), {20, 0}, "after anchor");
}

TEST_F(NodeTest, WorldConversionsComposeParents) {
    Node* parent = Node::create();
    parent->setPosition(100, 0);
    parent->setRotation(90);
    Node* child = Node::create();
    child->setPosition(10, 0);
    child->setContentSize({4, 4});
    child->setAnchorPoint({0.5f, 0.5f});
    parent->addChild(child);
    scene->addChild(parent);

    // The parent's clockwise quarter turn takes the child's position (10, 0) to (0, -10), and its
    // own position adds (100, 0). The AR conversions measure from the anchor, so (0, 0) there is
    // the same point as (2, 2) in the plain ones.
    expectNear(child->convertToWorldSpaceAR({0, 0}), {100, -10}, "anchor in world");
    expectNear(child->convertToWorldSpace({2, 2}), {100, -10}, "anchor point in node space");
    expectNear(child->convertToNodeSpaceAR({100, -10}), {0, 0}, "back from the world (AR)");
    expectNear(child->convertToNodeSpace({100, -10}), {2, 2}, "back from the world");
    expectNear(child->getWorldToNodeTransform().apply(child->convertToWorldSpace({3, 1})), {3, 1},
               "round trip");
    // The child's box in the parent: 4 × 4 centred on (10, 0).
    Rect box = child->getBoundingBox();
    EXPECT_NEAR(box.getMinX(), 8, 1e-4f);
    EXPECT_NEAR(box.getMaxY(), 2, 1e-4f);
    // A moved parent moves the child's world position.
    parent->setPosition(0, 0);
    // Only the parent's position went to zero; its rotation still turns (10, 0) into (0, -10). The
    // child itself was not touched, so its world position may not come from a stale copy.
    expectNear(child->convertToWorldSpaceAR({0, 0}), {0, -10}, "after the parent moved");
}

TEST_F(NodeTest, VisitRefreshesTheWorldTransformOfMovedSubtrees) {
    Node* parent = Node::create();
    Node* child = Node::create();
    child->setPosition(1, 1);
    parent->addChild(child);
    scene->addChild(parent);
    NullRenderer renderer;
    scene->visit(renderer, AffineTransform::identity(), false);
    expectNear(child->getModelViewTransform().apply({0, 0}), {1, 1}, "first visit");
    child->setVisible(false);
    parent->setPosition(50, 0);  // the hidden child misses the parent's move during this visit
    scene->visit(renderer, AffineTransform::identity(), false);
    child->setVisible(true);
    // Nothing has moved since the previous visit, which skipped the hidden child. It must still be
    // brought up to date, giving (50, 0) + (1, 1), so a change flag limited to the current visit
    // would not be enough.
    scene->visit(renderer, AffineTransform::identity(), false);
    expectNear(child->getModelViewTransform().apply({0, 0}), {51, 1}, "moved while hidden");
}

TEST_F(NodeTest, ChildrenDrawByLocalZOrderThenArrival) {
    std::vector<std::string> log;
    Node* parent = RecordingNode::create("parent", &log);
    const std::pair<const char*, int> children[] = {{"a", 1}, {"b", 0}, {"c", 1}, {"d", -1}, {"e", 0}};
    for (const auto& [name, z] : children) parent->addChild(RecordingNode::create(name, &log), z);
    NullRenderer renderer;

    parent->visit(renderer, AffineTransform::identity(), false);
    // Children with a negative z-order draw before the parent itself, the others after it. Equal
    // values keep the order of adding: b before e at 0, a before c at 1. The parent is not in the
    // scene, so no enter lines mix with the draws.
    EXPECT_EQ(log, (std::vector<std::string>{"d", "parent", "b", "e", "a", "c"}));

    log.clear();
    parent->getChildByName("b")->setLocalZOrder(1);  // moves behind its new equals
    parent->getChildByName("a")->setLocalZOrder(1);  // unchanged order: stays where it is
    parent->visit(renderer, AffineTransform::identity(), false);
    // Setting a new z-order counts as arriving again, so b goes after a and c. Setting the value a
    // already has does not, so a stays ahead of c.
    EXPECT_EQ(log, (std::vector<std::string>{"d", "parent", "e", "a", "c", "b"}));

    log.clear();
    parent->reorderChild(parent->getChildByName("c"), -5);
    parent->visit(renderer, AffineTransform::identity(), false);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "d", "parent", "e", "a", "b"}));

    // A newcomer arrives after a child whose z-order changed earlier.
    log.clear();
    parent->addChild(RecordingNode::create("f", &log), 1);
    parent->visit(renderer, AffineTransform::identity(), false);
    EXPECT_EQ(log, (std::vector<std::string>{"c", "d", "parent", "e", "a", "b", "f"}));
}

TEST_F(NodeTest, InvisibleSubtreesAreNotDrawn) {
    std::vector<std::string> log;
    Node* parent = RecordingNode::create("parent", &log);
    Node* child = RecordingNode::create("child", &log);
    parent->addChild(child);
    // The child's own flag stays visible; hiding the parent alone must keep the whole subtree out
    // of the log.
    parent->setVisible(false);
    NullRenderer renderer;
    parent->visit(renderer, AffineTransform::identity(), false);
    EXPECT_TRUE(log.empty());
}

TEST_F(NodeTest, EnumerateChildrenFollowsThePatterns) {
    // root: panel(1) [play(2), img_a(3)], list(4) [row(5) [img_b(6)]], play(7)
    Node* root = Node::create();
    // The name goes in with addChild, while the tag identifies the node in the expected lists,
    // since two nodes share the name play.
    auto add = [](Node* parent, const char* name, int tag) {
        Node* node = Node::create();
        parent->addChild(node, 0, name);
        node->setTag(tag);
        return node;
    };
    Node* panel = add(root, "panel", 1);
    add(panel, "play", 2);
    add(panel, "img_a", 3);
    Node* list = add(root, "list", 4);
    Node* row = add(list, "row", 5);
    add(row, "img_b", 6);
    add(root, "play", 7);

    struct Case {
        const char* pattern;
        bool stopAtFirst;
        std::vector<int> tags;
    };
    // A leading // searches the whole subtree level by level, so "//.+" gives 1, 4, 7, then 2, 3,
    // 5, then 6. Without it the first part of the pattern has to match a direct child, which is
    // why "img_a" finds nothing but "panel/img_.+" does. The malformed expression "//[" and the
    // empty "//" match nothing and do not throw.
    const Case cases[] = {
        {"//play", true, {7}},  // direct children are searched before grandchildren
        {"//play", false, {7, 2}},
        {"//img_b", true, {6}},
        {"//img_.+", false, {3, 6}},
        {"//.+", false, {1, 4, 7, 2, 3, 5, 6}},
        {"play", false, {7}},
        {"img_a", false, {}},
        {"panel/img_.+", false, {3}},
        {"//row/img_b", false, {6}},
        {"//missing", false, {}},
        {"//[", false, {}},
        {"//", false, {}},
    };
    for (const auto& c : cases) {
        std::vector<int> seen;
        root->enumerateChildren(c.pattern, [&](Node* node) {
            seen.push_back(node->getTag());
            // Returning true ends the search, so a stopping case sees one node even where several
            // match.
            return c.stopAtFirst;
        });
        EXPECT_EQ(seen, c.tags) << c.pattern;
    }
    EXPECT_EQ(root->getChildByName("play")->getTag(), 7);
    EXPECT_EQ(root->getChildByTag(4), list);
    // Lookup by name covers direct children only; img_a exists, but under panel.
    EXPECT_EQ(root->getChildByName("img_a"), nullptr);
    EXPECT_EQ(root->getChildByTag(99), nullptr);
}

TEST_F(NodeTest, OpacityAndColourCascadeOnlyWhereEnabled) {
    struct Case {
        const char* what;
        bool parentCascades;
        bool childCascades;
        uint8_t parentOpacity, childOpacity, grandchildOpacity;
        uint8_t childShown, grandchildShown;
    };
    // Displayed opacity is the node's own times its parent's over 255 when the parent cascades:
    // 128 * 128 / 255 is 64. A node's switch governs only what it passes to its children, so in
    // the last row the child shows 0 while the grandchild keeps 255.
    const Case cases[] = {
        {"no cascade", false, false, 128, 255, 255, 255, 255},
        {"parent cascades", true, false, 128, 255, 255, 128, 255},
        {"opacities multiply", true, true, 128, 128, 255, 64, 64},
        {"the chain stops at a non-cascading child", true, false, 0, 200, 255, 0, 255},
    };
    for (const auto& c : cases) {
        Node* parent = Node::create();
        Node* child = Node::create();
        Node* grandchild = Node::create();
        child->addChild(grandchild);
        parent->addChild(child);
        parent->setCascadeOpacityEnabled(c.parentCascades);
        child->setCascadeOpacityEnabled(c.childCascades);
        grandchild->setOpacity(c.grandchildOpacity);
        child->setOpacity(c.childOpacity);
        // Opacities are set from the bottom up, so the parent's value has to travel down to nodes
        // that already have theirs.
        parent->setOpacity(c.parentOpacity);
        EXPECT_EQ(child->getDisplayedOpacity(), c.childShown) << c.what;
        EXPECT_EQ(grandchild->getDisplayedOpacity(), c.grandchildShown) << c.what;
        // The cascade changes what is displayed and leaves the child's own opacity as it was set.
        EXPECT_EQ(child->getOpacity(), c.childOpacity) << c.what;
    }

    Node* parent = Node::create();
    parent->setCascadeOpacityEnabled(true);
    parent->setCascadeColorEnabled(true);
    parent->setOpacity(100);
    parent->setColor({255, 128, 0});
    Node* late = Node::create();
    parent->addChild(late);
    EXPECT_EQ(late->getDisplayedOpacity(), 100) << "a child added later takes the cascade";
    EXPECT_EQ(late->getDisplayedColor(), Color3B(255, 128, 0));
    parent->setCascadeOpacityEnabled(false);
    EXPECT_EQ(late->getDisplayedOpacity(), 255) << "switching the cascade off restores the child";
    // The extra reference keeps late valid after its parent lets go of it. The colour cascade is
    // still on at this point, so it is the detaching that must bring back white.
    late->retain();
    late->removeFromParent();
    EXPECT_EQ(late->getDisplayedColor(), Color3B::white()) << "a detached child shows its own colour";
    late->release();
}

TEST_F(NodeTest, EnterAndExitFollowTheRunningScene) {
    std::vector<std::string> log;
    Node* parent = RecordingNode::create("parent", &log);
    Node* child = RecordingNode::create("child", &log);
    parent->addChild(child);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(child->isRunning());

    scene->addChild(parent);
    // Adding the parent to the running scene enters the whole subtree, children first. While it
    // was detached, adding the child logged nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"enter child", "enter parent"}));
    EXPECT_TRUE(child->isRunning());

    log.clear();
    Node* late = RecordingNode::create("late", &log);
    child->addChild(late);
    EXPECT_EQ(log, (std::vector<std::string>{"enter late"}));

    log.clear();
    // removeFromParent gives up the scene's reference; this one keeps the subtree alive for the
    // checks that follow.
    parent->retain();
    parent->removeFromParent();
    EXPECT_EQ(log, (std::vector<std::string>{"exit late", "exit child", "exit parent"}));
    EXPECT_FALSE(late->isRunning());
    parent->release();
}

TEST_F(NodeTest, ActionsAndSchedulesWaitUntilTheNodeRuns) {
    Node* node = Node::create();
    node->retain();
    node->runAction(MoveBy::create(1.0f, {10, 0}));
    int ticks = 0;
    node->schedule([&](float) { ++ticks; }, 0.0f, "tick");
    // Half a second passes while the node is detached. It must not count towards the one-second
    // move, or the position after the next two frames would be 10 and not 5.
    runFrames(2, 0.25f);
    EXPECT_EQ(node->getPositionX(), 0.0f);
    EXPECT_EQ(ticks, 0);

    scene->addChild(node);
    runFrames(2, 0.25f);
    // Two frames of 0.25 s are half of the move, so x is 5. An interval of 0 ticks once a frame,
    // hence 2 ticks.
    EXPECT_FLOAT_EQ(node->getPositionX(), 5.0f);
    EXPECT_EQ(ticks, 2);

    // Detached without clean-up: paused, resumed when added again.
    node->removeFromParentAndCleanup(false);
    runFrames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 5.0f);
    scene->addChild(node);
    runFrames(1, 0.25f);
    // The frames spent detached are not caught up: one more frame adds a quarter of 10 to 5, and
    // one tick.
    EXPECT_FLOAT_EQ(node->getPositionX(), 7.5f);
    EXPECT_EQ(ticks, 3);

    // Detached with clean-up: everything stops for good.
    node->removeFromParent();
    scene->addChild(node);
    runFrames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 7.5f);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
    node->release();
}

TEST_F(NodeTest, ParentsUserObjectsAndTheSceneHoldOneReferenceEach) {
    Node* parent = Node::create();
    parent->retain();
    Node* child = Node::create();
    child->retain();
    String* payload = String::create("payload");
    payload->retain();

    parent->addChild(child);
    EXPECT_EQ(child->getReferenceCount(), 3u);  // ours, the pool's, the parent's
    child->setUserObject(payload);
    EXPECT_EQ(payload->getReferenceCount(), 3u);
    // Draining drops the pool's references. From here the parent is held only by the test's
    // retain, so the later release really destroys it.
    AutoreleasePool::shared().drain();
    EXPECT_EQ(child->getReferenceCount(), 2u);

    parent->removeChild(child);
    EXPECT_EQ(child->getReferenceCount(), 1u);
    EXPECT_EQ(child->getParent(), nullptr);

    parent->addChild(child);
    parent->release();  // the parent dies and lets go of its child
    EXPECT_EQ(child->getReferenceCount(), 1u);
    // The child outlives its parent, so the back pointer has to be cleared or it would refer to a
    // destroyed node.
    EXPECT_EQ(child->getParent(), nullptr);

    child->release();  // the child dies and lets go of its user object
    EXPECT_EQ(payload->getReferenceCount(), 1u);
    payload->release();
}

TEST_F(NodeTest, AddChildRefusesSecondParentsAndCycles) {
    Node* a = Node::create();
    Node* b = Node::create();
    Node* c = Node::create();
    a->addChild(b);
    b->addChild(c);
    // Node a has no parent at this point, so the check for an existing parent cannot stop this
    // call; the ancestors of c must be looked at. Refused calls leave the tree as it was.
    c->addChild(a);  // would make a cycle
    a->addChild(a);
    Node* other = Node::create();
    other->addChild(c);  // c already has a parent
    EXPECT_EQ(a->getParent(), nullptr);
    EXPECT_EQ(c->getParent(), b);
    EXPECT_EQ(other->getChildrenCount(), 0u);
}

TEST_F(NodeTest, RemoveAllChildrenLetsEachChildExit) {
    std::vector<std::string> log;
    Node* parent = Node::create();
    for (const char* name : {"x", "y", "z"}) parent->addChild(RecordingNode::create(name, &log));
    scene->addChild(parent);
    // Entering the scene logged the three children; clearing leaves just the exits to compare.
    log.clear();
    parent->removeAllChildren();
    EXPECT_EQ(parent->getChildrenCount(), 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"exit x", "exit y", "exit z"}));
}

TEST_F(NodeTest, LayersAndScenesFillTheVisibleArea) {
    Director::getInstance()->setFrameSize({720, 1280});
    // FixedWidth keeps the design width of 640 and derives the height from the frame's shape: 1280
    // * 640 / 720 is about 1137.8, replacing the 960 asked for. Both settings come before
    // Layer::create, as the layer's size is checked straight after creation.
    Director::getInstance()->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    Layer* layer = Layer::create();
    EXPECT_FLOAT_EQ(layer->getContentSize().width, 640.0f);
    EXPECT_NEAR(layer->getContentSize().height, 1280.0f * 640.0f / 720.0f, 1e-3f);
    layer->setPosition(10, 20);
    // The layer has no parent, so world space is the space its position is given in, and its
    // corner must land exactly on that position.
    expectNear(layer->convertToWorldSpace({0, 0}), {10, 20}, "layer corner");
}
