/*
 * Actions are run on nodes through the director's real main loop, and the nodes' position, scale,
 * rotation and opacity are compared with values worked out by hand. A table covers the plain,
 * eased and combined actions at one moment in the middle and at the end; the tests after it cover
 * long frames, repeats, stopping, changes made from inside a callback, and clones. Time moves only
 * when a test calls `runFrames`, so an action that has just been started has had no effect until
 * the next frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/action/ActionManager.h"
#include "engine/action/Actions.h"
#include "engine/scene/Node.h"

using namespace engine;

namespace {

class ActionTest : public EngineFixture {
protected:
    // The scene holds the node, so the returned pointer stays good until the node is removed or
    // the scene ends.
    Node* addNode() {
        Node* node = Node::create();
        scene->addChild(node);
        return node;
    }
};

// What a case reads off the node after a number of quarter-second frames.
using Probe = std::function<float(const Node*)>;
const Probe kX = [](const Node* n) { return n->getPositionX(); };
const Probe kY = [](const Node* n) { return n->getPositionY(); };
const Probe kScale = [](const Node* n) { return n->getScaleX(); };
const Probe kRotation = [](const Node* n) { return n->getRotation(); };
const Probe kOpacity = [](const Node* n) { return static_cast<float>(n->getOpacity()); };

// One row of the table. Both frame counts are measured from the start of the action, so the loop
// runs only their difference for the second half.
struct InterpolationCase {
    const char* what;
    // Runs before the action is started, so that relative actions begin from these values.
    std::function<void(Node*)> setUp;
    // A factory, not a finished action: the autorelease pool is drained at the end of each frame,
    // so an action made along with the table could not wait for its turn.
    std::function<Action*()> make;
    Probe probe;
    int midFrames;  // quarter-second frames to the probe in the middle
    float atMid;
    int endFrames;  // quarter-second frames to the end
    float atEnd;
};

}  // namespace

TEST_F(ActionTest, EachActionInterpolatesAndEndsOnItsTarget) {
    auto at = [](float x, float y) { return [=](Node* n) { n->setPosition(x, y); }; };
    // Rotation takes the shorter arc: from 350 to 10 it adds 20 degrees, passing 360 in the
    // middle, yet ends on 10 and not 370; from 10 to 350 it passes 0 and ends on 350, not -10.
    // Fades round to whole opacities, so half of 255 is 128. `ScaleBy` multiplies the starting
    // scale: 2 goes to 4 by way of 3.
    const InterpolationCase cases[] = {
        {"MoveTo", at(0, 0),
         [] {
             return MoveTo::create(1, {100, 0});
         },
         kX, 2, 50, 4, 100},
        {"MoveBy", at(5, 5),
         [] {
             // The offset is added to the start: y is 5 + 20 × 0.5 = 15 half way and 25 at the
             // end.
             return MoveBy::create(1, {10, 20});
         },
         kY, 2, 15, 4, 25},
        {"ScaleTo", [](Node*) {}, [] { return ScaleTo::create(1, 3); }, kScale, 2, 2, 4, 3},
        {"ScaleBy", [](Node* n) { n->setScale(2); }, [] { return ScaleBy::create(1, 2); }, kScale, 2, 3, 4,
         4},
        {"RotateBy", [](Node* n) { n->setRotation(10); }, [] { return RotateBy::create(1, 90); }, kRotation,
         2, 55, 4, 100},
        {"RotateTo goes the short way", [](Node* n) { n->setRotation(350); },
         [] { return RotateTo::create(1, 10); }, kRotation, 2, 360, 4, 10},
        {"RotateTo backwards", [](Node* n) { n->setRotation(10); }, [] { return RotateTo::create(1, 350); },
         kRotation, 2, 0, 4, 350},
        {"FadeOut", [](Node*) {}, [] { return FadeOut::create(1); }, kOpacity, 2, 128, 4, 0},
        {"FadeIn", [](Node* n) { n->setOpacity(0); }, [] { return FadeIn::create(1); }, kOpacity, 2, 128, 4,
         255},
        {"FadeTo", [](Node* n) { n->setOpacity(200); }, [] { return FadeTo::create(1, 100); }, kOpacity, 2,
         150, 4, 100},
        {"EaseIn", at(0, 0),
         [] {
             // Rate 2 squares the progress: 0.5 becomes 0.25, hence x = 25.
             return EaseIn::create(MoveTo::create(1, {100, 0}), 2);
         },
         kX, 2, 25, 4, 100},
        {"EaseOut", at(0, 0),
         [] {
             // Here the progress is raised to 1 / 2, so half the time already gives about 70.7.
             return EaseOut::create(MoveTo::create(1, {100, 0}), 2);
         },
         kX, 2, 100 * std::sqrt(0.5f), 4, 100},
        {"EaseInOut first quarter", at(0, 0),
         [] {
             // The first half eases in at double speed and half height: 0.5 × (2 × 0.25)² = 0.125.
             return EaseInOut::create(MoveTo::create(1, {100, 0}), 2);
         },
         kX, 1, 12.5f, 4, 100},
        {"EaseInOut third quarter", at(0, 0),
         [] {
             // The second half mirrors the first: 1 - 0.5 × (2 - 2 × 0.75)² = 0.875.
             return EaseInOut::create(MoveTo::create(1, {100, 0}), 2);
         },
         kX, 3, 87.5f, 4, 100},
        {"Sequence runs one after another", at(0, 0),
         [] {
             // Six frames are 1.5 seconds, so the second move is half done; y would already be 10
             // if both ran together.
             return Sequence::create(MoveBy::create(1, {10, 0}), MoveBy::create(1, {0, 10}));
         },
         kY, 6, 5, 8, 10},
        {"Sequence after a delay", at(0, 0),
         [] {
             return Sequence::create(DelayTime::create(1), MoveBy::create(1, {10, 0}));
         },
         kX, 6, 5, 8, 10},
        {"Spawn runs together", at(0, 0),
         [] {
             return Spawn::create(MoveBy::create(1, {10, 0}), RotateBy::create(2, 90));
         },
         kRotation, 4, 45, 8, 90},
        {"Spawn's shorter action ends early", at(0, 0),
         [] {
             // The spawn lasts as long as its longest part, two seconds. The one-second move must
             // hold its end value of 10 through the rest, without overshooting to 20.
             return Spawn::create(MoveBy::create(1, {10, 0}), RotateBy::create(2, 90));
         },
         kX, 4, 10, 8, 10},
        {"Repeat", at(0, 0),
         [] {
             // After 1.5 seconds one run is complete and the next is half done: 10 + 5.
             return Repeat::create(MoveBy::create(1, {10, 0}), 3);
         },
         kX, 6, 15, 12, 30},
        {"Repeat of a sequence", at(0, 0),
         [] {
             // Each run goes out and back. At 1.25 seconds the second run is half way through its
             // outward move, so x is 5 again.
             return Repeat::create(
                 Sequence::create(MoveBy::create(0.5f, {10, 0}), MoveBy::create(0.5f, {-10, 0})), 2);
         },
         kX, 5, 5, 8, 0},
    };
    for (const auto& c : cases) {
        // A new node for each case keeps the values left by one action out of the next.
        Node* node = addNode();
        c.setUp(node);
        node->runAction(c.make());
        runFrames(c.midFrames, 0.25f);
        EXPECT_NEAR(c.probe(node), c.atMid, 1e-3f) << c.what << " in the middle";
        EXPECT_EQ(node->getNumberOfRunningActions(), 1u) << c.what << " still running";
        runFrames(c.endFrames - c.midFrames, 0.25f);
        EXPECT_NEAR(c.probe(node), c.atEnd, 1e-3f) << c.what << " at the end";
        // The action must be gone in the same frame that reaches its end, not one frame later.
        EXPECT_EQ(node->getNumberOfRunningActions(), 0u) << c.what << " removed when done";
    }
}

// One frame of ten seconds covers a sequence of only two. Every step still has to run, and the
// first callback must already see the finished move, which is why it records the position.
TEST_F(ActionTest, ALongFrameFinishesEveryStepOfASequenceInOrder) {
    Node* node = addNode();
    std::vector<std::string> calls;
    node->runAction(Sequence::create(
        MoveBy::create(1, {10, 0}), CallFunc::create([&] {
            // The cast cuts off the fraction, so a move left just short of its end would be logged
            // as 9.
            calls.push_back("first at " + std::to_string(static_cast<int>(node->getPositionX())));
        }),
        MoveBy::create(1, {0, 10}), CallFuncN::create([&](Node* target) {
            calls.push_back(target == node ? "second on the node" : "elsewhere");
        })));
    runFrames(1, 10.0f);
    EXPECT_EQ(calls, (std::vector<std::string>{"first at 10", "second on the node"}));
    EXPECT_FLOAT_EQ(node->getPositionX(), 10);
    EXPECT_FLOAT_EQ(node->getPositionY(), 10);
}

TEST_F(ActionTest, InstantActionsRunOnTheirFirstFrame) {
    Node* node = addNode();
    int calls = 0;
    node->runAction(CallFunc::create([&] { ++calls; }));
    node->runAction(Sequence::create(CallFunc::create([&] { ++calls; }), CallFunc::create([&] { ++calls; })));
    // The calls add up to 1 + 2 + 3 = 6: instant steps take no time, so even the three repeats fit
    // into a single frame.
    node->runAction(Repeat::create(CallFunc::create([&] { ++calls; }), 3));
    runFrames(1, 1.0f / 60);
    EXPECT_EQ(calls, 6);
    runFrames(3, 1.0f / 60);
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, RepeatForeverCarriesOverAndNeverEnds) {
    Node* node = addNode();
    node->runAction(RepeatForever::create(RotateBy::create(1, 90)));
    runFrames(10, 0.25f);
    // 2.5 seconds at 90 degrees a second give 225, in the middle of the third run.
    EXPECT_NEAR(node->getRotation(), 225, 1e-3f);
    runFrames(1, 0.6f);  // crosses a run boundary with time to spare
    // The clock goes from 2.5 to 3.1 seconds. The 0.1 seconds beyond the end of the third run
    // count towards the fourth: 225 + 54 = 279. Dropping them would give 270.
    EXPECT_NEAR(node->getRotation(), 279, 1e-3f);
    EXPECT_EQ(node->getNumberOfRunningActions(), 1u);
}

TEST_F(ActionTest, StoppingByTagOrAllLeavesTheNodeWhereItIs) {
    Node* node = addNode();
    Action* move = MoveBy::create(1, {100, 0});
    move->setTag(7);
    node->runAction(move);
    node->runAction(RotateBy::create(1, 100));
    // The lookup returns the action object itself, not a copy.
    EXPECT_EQ(node->getActionByTag(7), move);
    runFrames(1, 0.25f);
    node->stopActionByTag(7);
    EXPECT_EQ(node->getActionByTag(7), nullptr);
    runFrames(1, 0.25f);
    // The move had one quarter second before it was stopped, while the untagged rotation went on
    // for two: 100 × 0.25 = 25 and 100 × 0.5 = 50.
    EXPECT_FLOAT_EQ(node->getPositionX(), 25);
    EXPECT_FLOAT_EQ(node->getRotation(), 50);
    node->stopAllActions();
    runFrames(2, 0.25f);
    EXPECT_FLOAT_EQ(node->getRotation(), 50);
    EXPECT_EQ(node->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTest, AnActionMayStopOrRemoveItsOwnNode) {
    Node* keeper = addNode();
    // The callback stops the sequence that is running it, so the move behind it must not start
    // even though the step is still in progress.
    keeper->runAction(Sequence::create(CallFunc::create([keeper] { keeper->stopAllActions(); }),
                                       MoveBy::create(1, {10, 0})));
    Node* leaver = addNode();
    leaver->runAction(Sequence::create(MoveBy::create(0.25f, {1, 0}),
                                       CallFuncN::create([](Node* n) { n->removeFromParent(); }),
                                       MoveBy::create(1, {10, 0})));
    runFrames(4, 0.25f);
    EXPECT_FLOAT_EQ(keeper->getPositionX(), 0);
    EXPECT_EQ(keeper->getNumberOfRunningActions(), 0u);
    EXPECT_EQ(scene->getChildrenCount(), 1u);
}

TEST_F(ActionTest, ActionsStartedDuringAStepWaitForTheNextFrame) {
    Node* node = addNode();
    // The new action is added while the manager is stepping. It must not get the time of the
    // current frame: x is 0 after the first frame and 10 × 0.25 = 2.5 after the second. Stepping
    // it at once would give 2.5 and 5.
    node->runAction(CallFunc::create([node] { node->runAction(MoveBy::create(1, {10, 0})); }));
    runFrames(1, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 0);
    runFrames(1, 0.25f);
    EXPECT_FLOAT_EQ(node->getPositionX(), 2.5f);
}

TEST_F(ActionTest, ClonesRunIndependently) {
    Node* a = addNode();
    Node* b = addNode();
    Action* original = Sequence::create(MoveBy::create(1, {10, 0}), ScaleTo::create(1, 2));
    a->runAction(original);
    // An action keeps its own target and progress, so the second node gets a clone. It is taken
    // after the original was started but before a frame has run.
    b->runAction(original->clone());
    runFrames(6, 0.25f);
    EXPECT_FLOAT_EQ(a->getPositionX(), 10);
    EXPECT_FLOAT_EQ(b->getPositionX(), 10);
    // At 1.5 seconds the one-second move is over and the scale is half way from 1 to 2.
    EXPECT_FLOAT_EQ(b->getScale(), 1.5f);
}
