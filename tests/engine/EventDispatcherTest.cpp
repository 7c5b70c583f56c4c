/*
 * Touches and keys are fed straight into the director's dispatcher, and what each listener hears
 * is compared as an ordered log. A listener is tied either to a node, where draw order and
 * visibility decide, or to a fixed priority before or after the scene graph. Returning true from
 * the began callback claims a touch, and only then do its later phases reach that one-by-one
 * listener. The tests go through coordinates, order, swallowing, cancelling and several fingers,
 * then through listeners that change or lose their node, and finally keys. No frame is run, so
 * autoreleased objects stay alive until a test drains the pool itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerKeyboard.h"
#include "engine/event/EventListenerTouchAllAtOnce.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/Touch.h"
#include "engine/scene/Node.h"

using namespace engine;
using Phase = EventTouch::EventCode;

namespace {

class EventDispatcherTest : public EngineFixture {
protected:
    EventDispatcher* dispatcher() { return Director::getInstance()->getEventDispatcher(); }

    // Without a parent the node goes directly under the running scene; `z` orders it among its
    // siblings.
    Node* addNode(const std::string& name, int z = 0, Node* parent = nullptr) {
        Node* node = Node::create();
        node->setName(name);
        (parent ? parent : scene)->addChild(node, z);
        return node;
    }

    // A one-by-one listener on `node` (or at `fixedPriority` when node is null) that logs "name:phase".
    EventListenerTouchOneByOne* listen(const std::string& name, Node* node, bool claim, bool swallow,
                                       int fixedPriority = 0) {
        auto* listener = EventListenerTouchOneByOne::create();
        listener->setSwallowTouches(swallow);
        // The name is captured by value because the callbacks run long after `listen` has
        // returned. `claim` becomes the answer to the began phase and so decides whether the later
        // phases are logged at all.
        listener->onTouchBegan = [this, name, claim](Touch*, Event*) {
            log.push_back(name + ":began");
            return claim;
        };
        listener->onTouchMoved = [this, name](Touch*, Event*) { log.push_back(name + ":moved"); };
        listener->onTouchEnded = [this, name](Touch*, Event*) { log.push_back(name + ":ended"); };
        listener->onTouchCancelled = [this, name](Touch*, Event*) { log.push_back(name + ":cancelled"); };
        // `fixedPriority` counts only without a node; with one, the place in the scene graph sets
        // the order.
        if (node) {
            dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        } else {
            dispatcher()->addEventListenerWithFixedPriority(listener, fixedPriority);
        }
        return listener;
    }

    // Sends a single finger. Phases that belong to one touch must use the same id.
    void touch(Phase phase, int id = 0, Vec2 at = {10, 10}) {
        dispatcher()->dispatchTouches(phase, {id}, {at});
    }

    // Shared by the listeners made with `listen`, so it shows their order among each other; tests
    // with several rounds clear it in between.
    std::vector<std::string> log;
};

}  // namespace

TEST_F(EventDispatcherTest, ScreenPointsBecomeWorldPointsWithYUp) {
    struct Case {
        Size frame;
        Vec2 screen;
        Vec2 world;
    };
    // A pixel is divided by the scale and y is turned over. In the 1280 × 1920 frame the scale is
    // 2, so (100, 100) gives x = 50 and y = 960 - 50 = 910. In the last row the height is 1280 /
    // 1.125, so the bottom pixel lands on y = 0.
    const Case cases[] = {
        {{640, 960}, {100, 100}, {100, 860}},
        {{1280, 1920}, {100, 100}, {50, 910}},
        {{720, 1280}, {0, 1280}, {0, 0}},
    };
    for (const auto& c : cases) {
        Director::getInstance()->setFrameSize(c.frame);
        // Set again for each frame size, so that every row is measured with the fixed-width
        // policy.
        Director::getInstance()->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
        Node* node = addNode("n");
        Vec2 seen, seenInView;
        auto* listener = EventListenerTouchOneByOne::create();
        listener->onTouchBegan = [&](Touch* t, Event*) {
            seen = t->getLocation();
            seenInView = t->getLocationInView();
            return true;
        };
        dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
        touch(Phase::Began, 1, c.screen);
        // Ends the claimed touch, so that the next row can begin id 1 afresh.
        touch(Phase::Ended, 1, c.screen);
        EXPECT_NEAR(seen.x, c.world.x, 1e-3f);
        EXPECT_NEAR(seen.y, c.world.y, 1e-3f);
        // The view location stays in screen pixels, neither scaled nor flipped.
        EXPECT_EQ(seenInView, c.screen);
        // The callback refers to variables of this pass of the loop, so its node must leave before
        // they go out of scope.
        node->removeFromParent();
    }
}

TEST_F(EventDispatcherTest, TopMostNodeFirstAndSwallowingStopsTheTouch) {
    struct Case {
        const char* what;
        bool topClaims, topSwallows;
        std::vector<std::string> expected;
    };
    // Swallowing works only together with claiming. In the last row the top listener would swallow
    // but does not claim, so the touch passes on to the bottom one, and the top one hears nothing
    // after the began phase.
    const Case cases[] = {
        {"claimed and swallowed", true, true, {"top:began", "top:moved", "top:ended"}},
        {"claimed, not swallowed",
         true,
         false,
         {"top:began", "bottom:began", "top:moved", "bottom:moved", "top:ended", "bottom:ended"}},
        {"not claimed: swallowing does not apply",
         false,
         true,
         {"top:began", "bottom:began", "bottom:moved", "bottom:ended"}},
    };
    for (const auto& c : cases) {
        log.clear();
        Node* bottom = addNode("bottom", 0);
        Node* top = addNode("top", 1);
        // Registration order is the reverse of draw order on purpose.
        listen("top", top, c.topClaims, c.topSwallows);
        // The bottom listener claims whatever reaches it, so its absence from the log means that
        // the touch was stopped above it.
        listen("bottom", bottom, true, false);
        touch(Phase::Began);
        touch(Phase::Moved);
        touch(Phase::Ended);
        EXPECT_EQ(log, c.expected) << c.what;
        // Both nodes are removed so that their listeners do not join in the next case.
        bottom->removeFromParent();
        top->removeFromParent();
    }
}

TEST_F(EventDispatcherTest, FixedPrioritiesSurroundTheSceneGraph) {
    Node* parent = addNode("parent", 0);
    // Touch order is the reverse of draw order: a child with a negative z lies beneath its parent
    // and is asked after it.
    Node* child = addNode("child", -1, parent);  // drawn before its parent
    Node* later = addNode("later", 0);
    Node* overlay = addNode("overlay", 0);
    overlay->setGlobalZOrder(100);  // drawn above everything, though added before nothing
    // The low local z would put the overlay at the bottom; that it still comes first among the
    // nodes shows that the global order outranks it.
    scene->reorderChild(overlay, -10);
    // None of these listeners claims or swallows, so a single began phase passes through the whole
    // list.
    listen("fixed+5", nullptr, false, false, 5);
    listen("fixed-1", nullptr, false, false, -1);
    listen("parent", parent, false, false);
    listen("fixed+1", nullptr, false, false, 1);
    listen("child", child, false, false);
    listen("later", later, false, false);
    listen("overlay", overlay, false, false);
    listen("fixed-9", nullptr, false, false, -9);
    // Equal priorities keep the order of registration, so this one follows the first `fixed+1`.
    listen("fixed+1 second", nullptr, false, false, 1);
    touch(Phase::Began);
    // Negative priorities come first, then the scene graph from top to bottom, then positive
    // priorities, with lower numbers earlier on both sides.
    EXPECT_EQ(log, (std::vector<std::string>{"fixed-9:began", "fixed-1:began", "overlay:began", "later:began",
                                             "parent:began", "child:began", "fixed+1:began",
                                             "fixed+1 second:began", "fixed+5:began"}));
}

TEST_F(EventDispatcherTest, OnlyRunningVisibleNodesReceiveNewTouches) {
    Node* hiddenParent = addNode("hiddenParent");
    // Only the parent is hidden; its child still counts as visible by itself, so the dispatcher
    // has to look at the ancestors too.
    hiddenParent->setVisible(false);
    Node* underHidden = addNode("underHidden", 0, hiddenParent);
    Node* detached = Node::create();
    Node* shown = addNode("shown");
    // These listeners do not swallow, so `shown` cannot be the only one heard merely because it
    // took the touch from the others.
    listen("underHidden", underHidden, true, false);
    listen("detached", detached, true, false);
    listen("shown", shown, true, false);
    touch(Phase::Began);
    touch(Phase::Ended);
    EXPECT_EQ(log, (std::vector<std::string>{"shown:began", "shown:ended"}));

    // A claimed touch still ends on a node hidden meanwhile; a node that left the scene hears nothing.
    log.clear();
    touch(Phase::Began, 2);
    // Visibility is checked when a touch begins, not again for its later phases; otherwise the
    // listener would wait for an end that never comes.
    shown->setVisible(false);
    touch(Phase::Ended, 2);
    EXPECT_EQ(log, (std::vector<std::string>{"shown:began", "shown:ended"}));
    log.clear();
    shown->setVisible(true);
    touch(Phase::Began, 3);
    // The reference keeps the node alive, so the missing `ended` comes from its leaving the scene
    // and not from its destruction.
    shown->retain();
    shown->removeFromParent();
    touch(Phase::Ended, 3);
    EXPECT_EQ(log, (std::vector<std::string>{"shown:began"}));
    shown->release();
}

TEST_F(EventDispatcherTest, CancelReachesOnlyTheClaimingListenerAndEndsTheTouch) {
    Node* node = addNode("node");
    listen("claimer", node, true, false);
    // The watcher hears the touch begin but does not claim it, so it has no part in the cancel.
    listen("watcher", nullptr, false, false, 1);
    touch(Phase::Began, 4);
    dispatcher()->cancelAllTouches();
    touch(Phase::Moved, 4);  // an unknown id now: ignored
    touch(Phase::Ended, 4);
    EXPECT_EQ(log, (std::vector<std::string>{"claimer:began", "watcher:began", "claimer:cancelled"}));
}

TEST_F(EventDispatcherTest, TouchIdsAreTrackedSeparately) {
    Node* node = addNode("node");
    auto* listener = EventListenerTouchOneByOne::create();
    std::vector<std::string> seen;
    listener->onTouchBegan = [&](Touch* t, Event*) {
        seen.push_back("began " + std::to_string(t->getId()));
        // The answer counts for this finger alone: the same listener can follow one touch and
        // ignore another of the same batch.
        return t->getId() == 1;  // claims only finger 1
    };
    listener->onTouchMoved = [&](Touch* t, Event*) {
        seen.push_back("moved " + std::to_string(t->getId()) + " by " + std::to_string(int(t->getDelta().x)));
    };
    listener->onTouchEnded = [&](Touch* t, Event*) { seen.push_back("ended " + std::to_string(t->getId())); };
    dispatcher()->addEventListenerWithSceneGraphPriority(listener, node);
    dispatcher()->dispatchTouches(Phase::Began, {1, 2}, {{10, 10}, {50, 50}});
    dispatcher()->dispatchTouches(Phase::Moved, {1, 2}, {{15, 10}, {60, 50}});
    // The ids come in reverse order here, so touches have to be matched by id and not by their
    // place in the list.
    dispatcher()->dispatchTouches(Phase::Ended, {2, 1}, {{60, 50}, {15, 10}});
    // The delta is measured from the finger's previous point: 15 - 10 = 5. Finger 2 moved by 10,
    // but it was not claimed and is not logged.
    EXPECT_EQ(seen, (std::vector<std::string>{"began 1", "began 2", "moved 1 by 5", "ended 1"}));
}

TEST_F(EventDispatcherTest, AllAtOnceListenersGetWhatWasNotSwallowed) {
    Node* node = addNode("node");
    auto* swallower = EventListenerTouchOneByOne::create();
    swallower->setSwallowTouches(true);
    // Only the began callback is set, so the end of the claimed touch 7 meets an empty callback,
    // which has to be skipped.
    swallower->onTouchBegan = [](Touch* t, Event*) { return t->getId() == 7; };
    dispatcher()->addEventListenerWithSceneGraphPriority(swallower, node);
    auto* all = EventListenerTouchAllAtOnce::create();
    std::vector<std::vector<int>> batches;
    // Each call is stored as one batch, which shows that the fingers arrive together and not one
    // by one.
    auto record = [&](const std::vector<Touch*>& touches, Event*) {
        std::vector<int> ids;
        for (Touch* t : touches) ids.push_back(t->getId());
        batches.push_back(ids);
    };
    all->onTouchesBegan = record;
    all->onTouchesEnded = record;
    dispatcher()->addEventListenerWithFixedPriority(all, 1);
    dispatcher()->dispatchTouches(Phase::Began, {7, 8, 9}, {{1, 1}, {2, 2}, {3, 3}});
    dispatcher()->dispatchTouches(Phase::Ended, {7, 8, 9}, {{1, 1}, {2, 2}, {3, 3}});
    // Touch 7 is missing from both batches: what was swallowed at the beginning stays withheld at
    // the end.
    EXPECT_EQ(batches, (std::vector<std::vector<int>>{{8, 9}, {8, 9}}));
}

TEST_F(EventDispatcherTest, ListenersChangedDuringADispatchTakeEffectSafely) {
    Node* node = addNode("node");
    // Declared ahead of the callback, which captures it by reference and sees the listener
    // assigned further down.
    EventListenerTouchOneByOne* victim = nullptr;
    auto* first = EventListenerTouchOneByOne::create();
    first->onTouchBegan = [&](Touch*, Event*) {
        log.push_back("first");
        // The victim is still waiting for its turn in this very dispatch and must not be called
        // any more.
        dispatcher()->removeEventListener(victim);
        // A listener added from a callback waits for the next dispatch, although its priority of 2
        // has not been reached yet.
        listen("added", nullptr, false, false, 2);
        return false;
    };
    dispatcher()->addEventListenerWithFixedPriority(first, -1);
    victim = listen("victim", node, false, false);
    touch(Phase::Began);
    EXPECT_EQ(log, (std::vector<std::string>{"first"}));
    touch(Phase::Began, 1);
    // The second round adds one more `added` listener, which waits in its turn, so the name
    // appears only once.
    EXPECT_EQ(log, (std::vector<std::string>{"first", "first", "added:began"}));
}

TEST_F(EventDispatcherTest, ADeadNodeTakesItsListenersWithIt) {
    Node* node = addNode("node");
    auto* listener = listen("gone", node, true, false);
    // Keeps the listener itself alive, so that it can still be asked whether it is registered
    // after its node is gone.
    listener->retain();
    // Removal drops the scene's reference, but the one held by the autorelease pool remains until
    // the drain.
    node->removeFromParent();
    AutoreleasePool::shared().drain();  // the node dies here
    EXPECT_FALSE(listener->isRegistered());
    touch(Phase::Began);
    EXPECT_TRUE(log.empty());
    listener->release();
}

TEST_F(EventDispatcherTest, KeysReachListenersInPriorityOrderUntilStopped) {
    Node* node = addNode("node");
    std::vector<std::string> seen;
    auto make = [&](const std::string& name, bool stop) {
        auto* listener = EventListenerKeyboard::create();
        // `seen` outlives the listeners and is taken by reference; `name` and `stop` are arguments
        // of `make` and must be copied.
        listener->onKeyPressed = [&seen, name, stop](KeyCode key, Event* event) {
            seen.push_back(name + " pressed " + std::to_string(static_cast<int>(key)));
            if (stop) event->stopPropagation();
        };
        listener->onKeyReleased = [&seen, name](KeyCode key, Event*) {
            seen.push_back(name + " released " + std::to_string(static_cast<int>(key)));
        };
        return listener;
    };
    dispatcher()->addEventListenerWithFixedPriority(make("fixed", false), 1);
    // Registered second but heard first, as the scene graph comes before positive fixed
    // priorities.
    dispatcher()->addEventListenerWithSceneGraphPriority(make("node", false), node);
    auto* stopper = make("stopper", true);
    dispatcher()->addEventListenerWithFixedPriority(stopper, 2);
    dispatcher()->addEventListenerWithFixedPriority(make("never", false), 3);
    // `true` means pressed. The stopper at priority 2 ends the round, so the listener at 3 does
    // not hear this key.
    dispatcher()->dispatchKey(KeyCode::Back, true);
    // With the stopper gone, the next key gets through to the last listener.
    dispatcher()->removeEventListener(stopper);
    dispatcher()->dispatchKey(KeyCode::Space, false);
    // The log spells out key codes as numbers, so this pins the value that its strings rely on.
    EXPECT_EQ(static_cast<int>(KeyCode::Back), 6);
    EXPECT_EQ(seen, (std::vector<std::string>{"node pressed 6", "fixed pressed 6", "stopper pressed 6",
                                              "node released 32", "fixed released 32", "never released 32"}));
}
