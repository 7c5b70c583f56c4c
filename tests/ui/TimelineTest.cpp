/*
 * Plays animation timelines on node trees and checks what the nodes look like after a given number
 * of frames. Most tests load a sample screen, run its timeline as an action on the root and step
 * the director by sixtieths of a second; others build a small screen from JSON text or call the
 * easing function directly. Control goes from the main loop to the action, which sets the
 * properties of the target nodes and then calls the last-frame and frame-end functions. In the
 * tests that play, the timeline is first run on a node and then told what to play. Once the node's
 * actions are stopped, a timeline pointer stays valid only if it was retained.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutLoader.h"

using namespace engine;
using namespace engine::ui;

namespace {

// Gives null when no node has the name. Callers that use the result directly rely on the sample
// screen containing it.
Node* find(Node* root, const std::string& name) {
    Node* found = nullptr;
    root->enumerateChildren("//" + name, [&](Node* node) {
        found = node;
        return true;
    });
    return found;
}

class TimelineTest : public UiFixture {
protected:
    // Loads the sample screen into the running scene with a fresh timeline running on it.
    void loadScreen() {
        // The ASSERT_ macros need a function that returns void, so the results are handed over in
        // the fixture's fields.
        root = LayoutLoader::createNode("LoadingScreen.csb");
        ASSERT_NE(root, nullptr);
        scene->addChild(root);
        timeline = LayoutLoader::createTimeline("LoadingScreen.csb");
        ASSERT_NE(timeline, nullptr);
        timeline->clearFrameEndCallFuncs();
        // Makes the new timeline the only action on the root, so no other one can write to the
        // same nodes.
        root->stopAllActions();
        root->runAction(timeline);
    }

    // Plain pointers without a reference of their own: the scene keeps the root alive and the
    // running action keeps the timeline.
    Node* root = nullptr;
    ActionTimeline* timeline = nullptr;
};

TEST_F(TimelineTest, NamedAnimationsPlayTheirFramesAndReportTheLastOnce) {
    loadScreen();
    EXPECT_TRUE(timeline->isAnimationInfoExists("in"));
    EXPECT_TRUE(timeline->isAnimationInfoExists("out"));
    EXPECT_TRUE(timeline->isAnimationInfoExists("search"));
    EXPECT_EQ(timeline->getAnimationInfo("out"), std::make_pair(40, 70));
    Node* up = find(root, "panelUp");
    Node* down = find(root, "panelDown");
    int lastFrames = 0;
    timeline->setLastFrameCallFunc([&] { ++lastFrames; });

    timeline->play("in", false);
    EXPECT_EQ(up->getPosition(), Vec2(0, 1500));  // the first frame shows at once
    // "in" runs from frame 0 to 30, so this is its middle. The eased progress is 0.7071, which
    // leaves the upper panel at about 439 and the lower one at about -439.
    runFrames(15);
    // Half way with sine-out easing: sin(pi/4) of the way down.
    EXPECT_NEAR(up->getPositionY(), 1500 * (1 - std::sin(kPi / 4)), 1.0);
    EXPECT_NEAR(down->getPositionY(), -1500 * (1 - std::sin(kPi / 4)), 1.0);
    EXPECT_EQ(lastFrames, 0);
    runFrames(15);
    EXPECT_EQ(up->getPosition(), Vec2(0, 0));
    EXPECT_EQ(lastFrames, 1);
    // The finished animation stays on its last frame. Sixty more steps must not report that frame
    // again.
    runFrames(60);
    EXPECT_EQ(lastFrames, 1);
    EXPECT_FALSE(timeline->isPlaying());
    EXPECT_EQ(timeline->getCurrentFrame(), 30);

    timeline->play("out", false);
    // "out" covers frames 40 to 70, so 31 steps carry it past its end.
    runFrames(31);
    EXPECT_EQ(up->getPosition(), Vec2(0, 1500));
    // The callback set before "in" is still installed: play does not remove it.
    EXPECT_EQ(lastFrames, 2);
}

TEST_F(TimelineTest, SearchKeepsTheCurtainClosedAndLoops) {
    loadScreen();
    timeline->play("in", false);
    runFrames(31);
    int rounds = 0;
    // Set after "in" has ended, so the end of that animation is not counted as a round.
    timeline->setLastFrameCallFunc([&] { ++rounds; });
    timeline->play("search", true);
    Node* spinner = find(root, "searchSpinner");
    // Half of a 60-frame round, thus half a turn.
    runFrames(30);
    EXPECT_NEAR(spinner->getRotation(), 180.0f, 0.5f);
    EXPECT_EQ(find(root, "panelUp")->getPosition(), Vec2(0, 0));
    runFrames(150);  // 2.5 rounds of 60 frames
    // 30 + 150 steps are 180 frames, three full rounds. A looping animation reports its last frame
    // once in each round.
    EXPECT_EQ(rounds, 3);
    EXPECT_TRUE(timeline->isPlaying());
}

TEST_F(TimelineTest, ALastFrameCallbackMayReplaceTheTimeline) {
    // The screens' pattern: at the end of one animation, stop the node's actions and start another.
    loadScreen();
    ActionTimeline* next = nullptr;
    int ends = 0;
    timeline->setLastFrameCallFunc([&] {
        ++ends;
        // This stops the very timeline whose callback is running, so the timeline must survive
        // until the callback has returned.
        root->stopAllActions();
        next = LayoutLoader::createTimeline("LoadingScreen.csb");
        root->runAction(next);
        next->play("out", false);
    });
    timeline->play("in", false);
    runFrames(31);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(ends, 1);
    // Just the new timeline is left. The old one must not be put back when its step finishes.
    EXPECT_EQ(root->getNumberOfRunningActions(), 1u);
    runFrames(31);
    EXPECT_EQ(find(root, "panelUp")->getPosition(), Vec2(0, 1500));
    // The callback belonged to the old timeline and does not pass to the new one.
    EXPECT_EQ(ends, 1);
}

TEST_F(TimelineTest, FrameEndCallbacksRunOncePerShownFrameAndCanBeCleared) {
    loadScreen();
    std::vector<int> seen;
    // The same name is used at three frames, and the later entries do not replace the earlier
    // ones.
    timeline->addFrameEndCallFunc(10, "a", [&] { seen.push_back(10); });
    timeline->addFrameEndCallFunc(30, "a", [&] { seen.push_back(30); });
    timeline->addFrameEndCallFunc(50, "a", [&] { seen.push_back(50); });
    timeline->play("in", false);
    runFrames(40);
    // "in" stops at 30, so frame 50 is never shown, and resting on frame 30 for the remaining
    // steps does not call its function again.
    EXPECT_EQ(seen, (std::vector<int>{10, 30}));
    timeline->clearFrameEndCallFuncs();
    // "out" passes frame 50, so the third function would run here if clearing had missed it.
    timeline->play("out", false);
    runFrames(40);
    EXPECT_EQ(seen, (std::vector<int>{10, 30}));
}

TEST_F(TimelineTest, WholeTimelineFromAFrameAndUnknownNames) {
    loadScreen();
    EXPECT_EQ(timeline->getDuration(), 140);
    timeline->gotoFrameAndPlay(0, true);
    EXPECT_EQ(timeline->getEndFrame(), 140);
    // Frame 35 lies between the end of "in" at 30 and the start of "out" at 40, where the panels
    // are closed.
    runFrames(35);
    EXPECT_EQ(find(root, "panelUp")->getPosition(), Vec2(0, 0));
    timeline->play("nonexistent", false);
    EXPECT_TRUE(logged({"nonexistent"}));
    EXPECT_TRUE(timeline->isPlaying());  // what was playing goes on
}

TEST_F(TimelineTest, EveryPropertyKindAndEasing) {
    // An ease stands on the keyframe where its stretch begins. The empty target in the last track
    // means the root node itself, as the root's opacity of 200 shows further down.
    const char* text = R"({"format": 1, "root": {"type": "Node", "name": "root", "children": [
        {"type": "Sprite", "name": "s", "frame": "img/star.png"}]},
      "fps": 10,
      "animations": {"all": {"from": 0, "to": 10}},
      "timelines": [
        {"target": "s", "property": "position", "frames": [{"frame": 0, "value": [0, 0]}, {"frame": 10, "value": [100, 50]}]},
        {"target": "s", "property": "scale", "frames": [{"frame": 0, "value": 1}, {"frame": 10, "value": [3, 5]}]},
        {"target": "s", "property": "rotation", "frames": [{"frame": 0, "value": 0, "ease": "quadIn"}, {"frame": 10, "value": 90}]},
        {"target": "s", "property": "opacity", "frames": [{"frame": 2, "value": 255}, {"frame": 10, "value": 55}]},
        {"target": "s", "property": "color", "frames": [{"frame": 0, "value": [255, 255, 255]}, {"frame": 10, "value": [255, 0, 0]}]},
        {"target": "s", "property": "visible", "frames": [{"frame": 0, "value": true}, {"frame": 6, "value": false}]},
        {"target": "s", "property": "frame", "frames": [{"frame": 0, "value": "img/star.png"}, {"frame": 4, "value": "img/star_dark.png"}]},
        {"target": "", "property": "opacity", "frames": [{"frame": 0, "value": 200}]}
      ]})";
    // The same text is read twice, once for the nodes and once for the timeline. The two meet when
    // the timeline runs on the root and looks for its targets by name.
    Node* r = LayoutLoader::createNodeFromText(text, "props.csb");
    ASSERT_NE(r, nullptr);
    scene->addChild(r);
    ActionTimeline* t = LayoutLoader::createTimelineFromText(text, "props.csb");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(logs.empty()) << logs.front();
    auto* s = dynamic_cast<Sprite*>(r->getChildByName("s"));
    // A value outside the track's range of 255 to 55, so it can survive only if the track has not
    // written.
    s->setOpacity(17);
    r->runAction(t);
    // Going to a frame applies it at once, so no main loop step is needed before the checks.
    t->gotoFrameAndPause(1);
    // Before its first keyframe a track leaves the property alone.
    EXPECT_EQ(s->getOpacity(), 17);
    t->gotoFrameAndPause(5);
    EXPECT_EQ(s->getPosition(), Vec2(50, 25));
    // A single number in a scale keyframe stands for both axes: x goes from 1 to 3 and y from 1 to
    // 5, giving 2 and 3 half way.
    EXPECT_EQ(s->getScaleX(), 2.0f);
    EXPECT_EQ(s->getScaleY(), 3.0f);
    EXPECT_NEAR(s->getRotation(), 22.5f, 1e-4);  // quad-in: a quarter of the way at half time
    EXPECT_NEAR(s->getOpacity(), 180, 1);        // 255 to 55 over frames 2..10: 3/8 of the way
    // Half way from 255 to 0 is 127.5, which is rounded up to 128.
    EXPECT_EQ(s->getColor(), Color3B(255, 128, 128));
    // Visibility and picture are not blended. They switch when their keyframe is reached, at frame
    // 6 and frame 4, so at frame 5 the picture has changed but the sprite is still visible.
    EXPECT_TRUE(s->isVisible());
    EXPECT_EQ(s->getSpriteFrame(),
              SpriteFrameCache::getInstance()->getSpriteFrameByName("img/star_dark.png"));
    EXPECT_EQ(r->getOpacity(), 200);
    t->gotoFrameAndPause(7);
    EXPECT_FALSE(s->isVisible());
    // Past the last keyframe a track keeps its last value.
    t->gotoFrameAndPause(25);
    EXPECT_EQ(s->getPosition(), Vec2(100, 50));
}

// The expected progress at a quarter, half and three quarters of the time.
struct EaseCase {
    TimelineData::Ease ease;
    float at25, at50, at75;
};

// Needs no director or scene, because applyEase is a static function of its two arguments.
class EaseTest : public ::testing::TestWithParam<EaseCase> {};

TEST_P(EaseTest, StartsAtZeroEndsAtOneAndBendsAsNamed) {
    const EaseCase& c = GetParam();
    // Whatever the curve does in between, it has to meet both keyframe values exactly enough that
    // no jump shows.
    EXPECT_NEAR(TimelineData::applyEase(c.ease, 0.0f), 0.0f, 1e-5);
    EXPECT_NEAR(TimelineData::applyEase(c.ease, 1.0f), 1.0f, 1e-5);
    EXPECT_NEAR(TimelineData::applyEase(c.ease, 0.25f), c.at25, 1e-3);
    EXPECT_NEAR(TimelineData::applyEase(c.ease, 0.5f), c.at50, 1e-3);
    EXPECT_NEAR(TimelineData::applyEase(c.ease, 0.75f), c.at75, 1e-3);
}

using E = TimelineData::Ease;
// An Out curve is its In curve turned round, 1 - in(1 - t): QuadOut at 0.25 is 1 - 0.75 * 0.75 =
// 0.4375. The Back curves go below 0 and above 1, so code using the result must not assume that
// range.
INSTANTIATE_TEST_SUITE_P(
    Eases, EaseTest,
    ::testing::Values(
        EaseCase{E::Linear, 0.25f, 0.5f, 0.75f}, EaseCase{E::SineIn, 0.0761f, 0.2929f, 0.6173f},
        EaseCase{E::SineOut, 0.3827f, 0.7071f, 0.9239f}, EaseCase{E::SineInOut, 0.1464f, 0.5f, 0.8536f},
        EaseCase{E::QuadIn, 0.0625f, 0.25f, 0.5625f}, EaseCase{E::QuadOut, 0.4375f, 0.75f, 0.9375f},
        EaseCase{E::QuadInOut, 0.125f, 0.5f, 0.875f}, EaseCase{E::CubicIn, 0.015625f, 0.125f, 0.421875f},
        EaseCase{E::CubicOut, 0.578125f, 0.875f, 0.984375f}, EaseCase{E::CubicInOut, 0.0625f, 0.5f, 0.9375f},
        EaseCase{E::BackIn, -0.0641f, -0.0877f, 0.1825f}, EaseCase{E::BackOut, 0.8175f, 1.0877f, 1.0641f},
        EaseCase{E::BounceOut, 0.4727f, 0.7656f, 0.9727f}));

TEST_F(TimelineTest, MalformedTracksAreSkippedAndTheRestPlays) {
    // Holds one mistake in each track. The first, second and fourth make the whole track useless;
    // the third costs just the keyframe that goes back from 4 to 2, and the fifth just the name of
    // the ease.
    const char* text = R"({"format": 1, "root": {"type": "Node", "name": "n"},
      "animations": {"ok": {"from": 0, "to": 5}, "bad": {"from": 5, "to": 1}, "worse": 3},
      "timelines": [
        {"target": "n", "property": "wobble", "frames": []},
        {"target": "n", "property": "position", "frames": [{"frame": 0, "value": 5}]},
        {"target": "n", "property": "rotation", "frames": [{"frame": 4, "value": 10}, {"frame": 2, "value": 20}]},
        {"property": "rotation", "frames": []},
        {"target": "n", "property": "opacity", "frames": [{"frame": 0, "value": 0, "ease": "wiggle"}, {"frame": 5, "value": 100}]}
      ]})";
    ActionTimeline* t = LayoutLoader::createTimelineFromText(text, "tracks.csb");
    ASSERT_NE(t, nullptr);
    EXPECT_TRUE(t->isAnimationInfoExists("ok"));
    // Refused because its end lies before its start.
    EXPECT_FALSE(t->isAnimationInfoExists("bad"));
    EXPECT_FALSE(t->isAnimationInfoExists("worse"));
    EXPECT_EQ(t->getData().tracks.size(), 2u);  // the rotation keeps its first keyframe, the opacity plays
    // Both the file name and the problem have to appear in the same log line, so that the author
    // of a screen can find the mistake.
    for (const char* problem : {"unknown property wobble", "a keyframe needs", "not after the previous one",
                                "needs \"target\"", "unknown \"ease\"", "animation bad", "animation worse"})
        EXPECT_TRUE(logged({"tracks.csb", problem})) << problem;
}

TEST_F(TimelineTest, StoppingTheNodeEndsTheTimelineAndRemovedTargetsAreHarmless) {
    loadScreen();
    // Stopping the actions below drops the reference the action held. This one keeps the timeline
    // alive until the end of the test.
    timeline->retain();
    timeline->play("in", true);
    runFrames(5);
    // A target taken out of the tree while the timeline runs is still animated safely.
    Node* up = find(root, "panelUp");
    // Taking the panel out of the tree would otherwise free it, and the checks below still read
    // it.
    up->retain();
    up->removeFromParent();
    runFrames(5);
    root->stopAllActions();
    // Read in the middle of the movement, after 10 of 30 frames, so a timeline that was still
    // running would change it within the next steps.
    float y = up->getPositionY();
    runFrames(5);
    EXPECT_EQ(up->getPositionY(), y);
    up->release();
    timeline->release();
}

}  // namespace
