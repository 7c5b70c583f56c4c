// The game tutorial: its tasks, how each is entered and left, the joystick, and the whole practice level
// played with injected touches through real frames.
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TutorialFixture.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/level/Input.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/TutorialHero.h"
#include "game/level/TutorialLayer.h"
#include "game/match/MatchSession.h"
#include "game/online/FacebookProxy.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"
#include "game/text/TextUtil.h"

namespace {

using Task = TutorialLevelMediator::Task;
using Code = engine::EventTouch::EventCode;

class TutorialLevel : public TutorialFixture {
protected:
    void SetUp() override {
        TutorialFixture::SetUp();
        Facade::getInstance()->sendNotification("run_game_tutorial");
        tutorial = dynamic_cast<TutorialLevelMediator*>(
            Facade::getInstance()->retrieveMediator(TutorialLevelMediator::NAME()));
        ASSERT_NE(tutorial, nullptr);
        ASSERT_NE(tutorial->getTutorialLayer(), nullptr);
        hero = tutorial->getTutorialLayer()->getHero();
        ASSERT_NE(hero, nullptr);
        frames(1);
    }
    b2Body* body() const { return hero->getBody(); }
    void send(const char* name) { Facade::getInstance()->sendNotification(name); }
    // The input state the tutorial's hero reads.
    Input* input() const { return &tutorial->getSession().getInput(); }
    // The screen point of the control panel's centre.
    engine::Vec2 middle() const { return {320.0f, 480.0f}; }

    TutorialLevelMediator* tutorial = nullptr;
    TutorialHero* hero = nullptr;
};

// A player who holds the finger down whenever the tutorial asks for a touch, lifts it when it asks to let go
// and swipes along the last swings reaches the finish; the tutorial then says well done, sends
// "go_to_main_menu" once a moment later and stops checking its tasks.
TEST_F(TutorialLevel, PlayedWithTouchesToTheFinish) {
    bool down = false;
    std::vector<int> tasks{tutorial->getCurrentTask()};
    engine::Vec2 finger = middle();
    b2Vec2 thrownFrom(0.0f, 0.0f), thrownAt(0.0f, 0.0f);
    int throwFrames = 0;
    int scoredAt = -1, leftAt = -1;
    std::string closing;
    for (int frame = 0; frame < 60 * 60 && log->count("go_to_main_menu") == 0; ++frame) {
        if (scoredAt < 0 && log->count("add_player_score") > 0) {
            scoredAt = frame;
            closing = tutorial->getBubbleText()->getString();
            EXPECT_TRUE(tutorial->getBubble()->isVisible());
        }
        const Task task = tutorial->getCurrentTask();
        if (task == Task::FlyToTarget && tasks.back() != Task::FlyToTarget) {
            thrownFrom = body()->GetPosition();
            thrownAt = body()->GetLinearVelocity();
        }
        if (task == Task::FlyToTarget) ++throwFrames;
        if (task != tasks.back()) tasks.push_back(task);
        const bool press = task != Task::LetGo && task != Task::FlyToTarget;
        if (press && !down) touch(Code::Began, finger = middle());
        if (task == Task::LetGo && down) touch(Code::Ended, finger);
        down = press || (down && task == Task::FlyToTarget);
        // Hanging from the second anchor, the player swipes along the swing (the push task waits for that)
        // to pump it up to the star and the ring, as the task's text asks.
        if (down && task >= Task::TouchAgain && !tutorial->isFinished()) {
            finger.x += body()->GetLinearVelocity().x < 0.0f ? -6.0f : 6.0f;
            touch(Code::Moved, finger);
        }
        frames(1);
        if (log->count("go_to_main_menu") > 0) leftAt = frame;
    }
    EXPECT_EQ(tasks, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    // The closing words, for about two and a half seconds before the menu.
    EXPECT_EQ(closing, TextUtil::getInstance()->makeText("ZRK,game_tutor,done"));
    ASSERT_GE(scoredAt, 0);
    EXPECT_NEAR(leftAt - scoredAt, 150, 3);
    // The throw reaches the aimed anchor on its own, not by luck after a fall through the portal: at the
    // throw's peak that anchor is the nearest by a clear margin, and the throw is over before the peak.
    ASSERT_GT(thrownAt.y, 0.0f);
    const float gravity = -tutorial->getTutorialLayer()->getWorld()->GetGravity().y;
    const float rise = thrownAt.y / gravity;
    const b2Vec2 peak = thrownFrom + rise * thrownAt + b2Vec2(0.0f, -0.5f * gravity * rise * rise);
    float aimed = 0.0f, other = 1e9f;
    for (Target* target : tutorial->getTutorialLayer()->getTargets()) {
        const float distance = (target->getBody()->GetPosition() - peak).Length();
        if (target->getId() == "target_1") aimed = distance;
        else other = std::min(other, distance);
    }
    EXPECT_LT(aimed + 0.3f, other) << "peak at " << peak.x << ", " << peak.y;
    EXPECT_LE(throwFrames, std::lround(rise * 60.0f) + 1);
    EXPECT_EQ(log->count("go_to_main_menu"), 1);
    EXPECT_EQ(log->count("add_player_score"), 1);
    auto* social = dynamic_cast<FacebookProxy*>(Facade::getInstance()->retrieveProxy(FacebookProxy::NAME()));
    ASSERT_NE(social, nullptr);
    EXPECT_EQ(social->getSentEvents(), std::vector<std::string>{"game_tutorial_finished"});
    EXPECT_FALSE(hero->isOnRope());
    EXPECT_EQ(input()->getKeys(), 0);
    // Finished: a later reset no longer moves the tasks, and nothing more is sent.
    tutorial->setCurrentTask(Task::Swing);
    frames(120);
    EXPECT_EQ(log->count("go_to_main_menu"), 1);
}

TEST_F(TutorialLevel, EachTaskShowsItsOwnText) {
    touch(Code::Began, middle());
    frames(1);
    ASSERT_TRUE(hero->isOnRope());  // so that letting go (task 2) waits
    tutorial->getTutorialLayer()->setPaused(true);
    for (int task = Task::ShootRope; task <= Task::ReachFinish; ++task) {
        tutorial->setCurrentTask(static_cast<Task>(task));
        ASSERT_EQ(tutorial->getCurrentTask(), task);
        const std::string expected =
            TextUtil::getInstance()->makeText(("ZRK,game_tutor," + std::to_string(task)).c_str());
        EXPECT_FALSE(expected.empty()) << task;
        EXPECT_EQ(expected.find('~'), std::string::npos) << expected;  // prepared, as the player reads it
        EXPECT_EQ(tutorial->getBubbleText()->getString(), expected) << task;
        // The bubble grows with its text: 20 points higher than the wrapped lines, which fit inside it.
        EXPECT_FLOAT_EQ(tutorial->getBubble()->getContentSize().height,
                        tutorial->getBubbleText()->getRenderedSize().height + 20.0f)
            << task;
        EXPECT_LE(tutorial->getBubbleText()->getRenderedSize().width,
                  tutorial->getBubble()->getContentSize().width - 20.0f)
            << task;
    }
}

// Where each notification takes each task: forward only on the right event, back on a lost rope or a reset.
TEST_F(TutorialLevel, NotificationsMoveTheTasks) {
    struct Case {
        Task from;
        const char* notification;
        Task to;
    };
    const Case cases[] = {
        {Task::ShootRope, "rope_created", Task::Swing},
        {Task::Swing, "rope_created", Task::Swing},
        {Task::GrabStar, "rope_created", Task::GrabStar},
        {Task::Swing, "rope_destroyed", Task::ShootRope},
        {Task::ShootRope, "rope_destroyed", Task::ShootRope},
        {Task::FlyToTarget, "rope_destroyed", Task::FlyToTarget},
        {Task::GrabStar, "rope_destroyed", Task::GrabStar},
        {Task::ShootRope, "hero_resetted", Task::ShootRope},
        {Task::Swing, "hero_resetted", Task::Swing},
        {Task::FlyToTarget, "hero_resetted", Task::Swing},
        {Task::TouchAgain, "hero_resetted", Task::Swing},
        {Task::GrabStar, "hero_resetted", Task::GrabStar},
        {Task::ReachFinish, "hero_resetted", Task::GrabStar},
        {Task::GrabStar, "star_grabbed", Task::ReachFinish},
        {Task::TouchAgain, "star_grabbed", Task::TouchAgain},
        {Task::ReachFinish, "rope_lenth_changed", Task::ReachFinish},
    };
    for (const Case& c : cases) {
        tutorial->setCurrentTask(c.from);
        send(c.notification);
        EXPECT_EQ(tutorial->getCurrentTask(), c.to) << c.from << " " << c.notification;
    }
    // Back at the first task the touch hint shows again.
    tutorial->setCurrentTask(Task::Swing);
    EXPECT_FALSE(tutorial->getTouchHint()->isVisible());
    send("rope_destroyed");
    EXPECT_TRUE(tutorial->getTouchHint()->isVisible());
    // Never beyond the last task.
    tutorial->setCurrentTask(Task::ReachFinish);
    tutorial->nextTask();
    EXPECT_EQ(tutorial->getCurrentTask(), Task::ReachFinish);
}

TEST_F(TutorialLevel, TheSwingIsDoneOnlyRightOfTheMarkMovingUpFast) {
    struct Case {
        float x, vx, vy;
        bool done;
    };
    const Case cases[] = {
        {-0.6f, 1.0f, 2.5f, true},     // right of -0.7, up, 2.7 m/s
        {-0.8f, 1.0f, 2.5f, false},    // not far enough right
        {-0.6f, 2.5f, -1.0f, false},   // falling
        {-0.6f, 0.5f, 1.5f, false},    // too slow
        {-0.6f, -1.8f, 1.0f, true},    // up and fast, whichever way across
    };
    for (const Case& c : cases) {
        tutorial->setCurrentTask(Task::Swing);
        tutorial->getTutorialLayer()->setPaused(true);
        body()->SetTransform(b2Vec2(c.x, 4.0f), 0.0f);
        body()->SetLinearVelocity(b2Vec2(c.vx, c.vy));
        frames(1);
        EXPECT_EQ(tutorial->getCurrentTask() != Task::Swing, c.done) << c.x << " " << c.vx << " " << c.vy;
    }
}

TEST_F(TutorialLevel, TheSwingDemonstratesTheStickAndGivesTheRopeSlack) {
    touch(Code::Began, middle());
    frames(2);
    ASSERT_EQ(tutorial->getCurrentTask(), Task::Swing);
    ASSERT_TRUE(hero->isOnRope());
    EXPECT_TRUE(tutorial->isStickAnimated());
    EXPECT_EQ(hero->getRopeLock(), TutorialHero::FixedLength);
    EXPECT_EQ(tutorial->getStick()->getAnchorPoint(), engine::Vec2(0.5f, 2.5f));
    // The slack of 1.5769 m is taken up by the practice rope at 0.5 m/s (two frames so far).
    EXPECT_NEAR(hero->getRope().maxLength(), 1.5769f - 2.0f * 0.5f / 60.0f, 1e-4f);
    // The stick swings between -20 and 20 degrees (the hero held still meanwhile).
    tutorial->getTutorialLayer()->setPaused(true);
    float lowest = 0.0f, highest = 0.0f;
    for (int i = 0; i < 100; ++i) {
        frames(1);
        lowest = std::min(lowest, tutorial->getStick()->getRotation());
        highest = std::max(highest, tutorial->getStick()->getRotation());
    }
    EXPECT_NEAR(lowest, -20.0f, 1.0f);
    EXPECT_NEAR(highest, 20.0f, 1.0f);
    // Moving the finger does not move the demonstrating stick.
    const engine::Vec2 stick = tutorial->getStick()->getPosition();
    touch(Code::Moved, middle() + engine::Vec2(40.0f, 0.0f));
    EXPECT_EQ(tutorial->getStick()->getPosition(), stick);
    // The next task ends the demonstration: the stick is back in the middle of the ring.
    tutorial->setCurrentTask(Task::LetGo);
    EXPECT_EQ(tutorial->getStick()->getPosition(), tutorial->getJoystick()->getChildByName("up_down")->getPosition());
    EXPECT_EQ(tutorial->getStick()->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    tutorial->setCurrentTask(Task::Swing);
    // Lifting the finger loses the rope: back to the first task, the stick still and centred.
    tutorial->getTutorialLayer()->setPaused(false);
    touch(Code::Ended, middle());
    frames(1);
    EXPECT_EQ(tutorial->getCurrentTask(), Task::ShootRope);
    EXPECT_FALSE(tutorial->isStickAnimated());
    EXPECT_EQ(tutorial->getStick()->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
    EXPECT_FLOAT_EQ(tutorial->getStick()->getRotation(), 0.0f);
    EXPECT_TRUE(tutorial->getTouchHint()->isVisible());
}

TEST_F(TutorialLevel, LettingGoWaitsPausedForTheFingerToLift) {
    touch(Code::Began, middle());
    frames(2);
    tutorial->setCurrentTask(Task::LetGo);
    EXPECT_TRUE(tutorial->getTutorialLayer()->isPaused());
    const b2Vec2 at = body()->GetPosition();
    frames(30);
    EXPECT_EQ(body()->GetPosition(), at);
    EXPECT_TRUE(hero->isOnRope());
    touch(Code::Ended, middle());
    EXPECT_FALSE(hero->isOnRope());
    EXPECT_FALSE(tutorial->getTutorialLayer()->isPaused());
    EXPECT_EQ(tutorial->getCurrentTask(), Task::FlyToTarget);
    // Without a rope there is nothing to let go of: the task passes at once.
    tutorial->setCurrentTask(Task::LetGo);
    EXPECT_EQ(tutorial->getCurrentTask(), Task::FlyToTarget);
}

TEST_F(TutorialLevel, TheThrowAimsAtTheSecondAnchorWithTheBubbleHidden) {
    body()->SetTransform(b2Vec2(-0.7f, 4.0f), 0.0f);
    tutorial->setCurrentTask(Task::FlyToTarget);
    const b2Vec2 target = tutorial->getTutorialLayer()->getTarget("target_1")->getBody()->GetPosition();
    const b2Vec2 expected = 2.0f * (target - b2Vec2(-0.7f, 4.0f));
    EXPECT_NEAR(body()->GetLinearVelocity().x, expected.x, 1e-4f);
    EXPECT_NEAR(body()->GetLinearVelocity().y, expected.y, 1e-4f);
    EXPECT_TRUE(body()->IsAwake());
    EXPECT_FALSE(tutorial->getBubble()->isVisible());
    EXPECT_EQ(hero->getRopeLock(), TutorialHero::FixedLength);
    // Done as soon as that anchor is the closest one.
    tutorial->getTutorialLayer()->setPaused(true);
    body()->SetTransform(target + b2Vec2(0.5f, 0.0f), 0.0f);
    frames(1);
    EXPECT_EQ(tutorial->getCurrentTask(), Task::TouchAgain);
    EXPECT_TRUE(tutorial->getBubble()->isVisible());
    EXPECT_EQ(hero->getRopeLock(), TutorialHero::RopeFree);
}

// The push task: the touch shoots the rope, and only a drag of that touch (a push) passes the task.
TEST_F(TutorialLevel, TouchAgainWaitsPausedThenNeedsADragAfterTheTouch) {
    body()->SetTransform(b2Vec2(-1.2f, 6.2f), 0.0f);
    tutorial->setCurrentTask(Task::TouchAgain);
    EXPECT_TRUE(tutorial->getTutorialLayer()->isPaused());
    EXPECT_TRUE(tutorial->getTouchHint()->isVisible());
    touch(Code::Began, middle());
    EXPECT_EQ(tutorial->getCurrentTask(), Task::TouchAgain);
    EXPECT_FALSE(tutorial->getTutorialLayer()->isPaused());
    EXPECT_FALSE(tutorial->getTouchHint()->isVisible());
    EXPECT_TRUE(input()->isKeyPressed(InputFrame::KEY_ROPE));
    frames(1);
    ASSERT_TRUE(hero->isOnRope());
    EXPECT_EQ(hero->getCurrentTarget()->getId(), "target_1");
    // A touch held still, or moved less than a swipe, teaches nothing.
    frames(10);
    touch(Code::Moved, middle() + engine::Vec2(4.0f, 0.0f));
    EXPECT_EQ(tutorial->getCurrentTask(), Task::TouchAgain);
    // A drag pushes, and that is the task.
    touch(Code::Moved, middle() + engine::Vec2(12.0f, 0.0f));
    EXPECT_TRUE(input()->isKeyPressed(InputFrame::KEY_PUSH));
    EXPECT_EQ(tutorial->getCurrentTask(), Task::GrabStar);
    touch(Code::Ended, middle() + engine::Vec2(12.0f, 0.0f));

    // A finger already down when the task begins must lift and touch again: its drag does not count.
    touch(Code::Began, middle());
    tutorial->setCurrentTask(Task::TouchAgain);
    touch(Code::Moved, middle() + engine::Vec2(20.0f, 0.0f));
    EXPECT_EQ(tutorial->getCurrentTask(), Task::TouchAgain);
    touch(Code::Ended, middle() + engine::Vec2(20.0f, 0.0f));
}

// Scoring ends the lesson with a word of praise in the bubble; the menu follows after a moment, or at once on
// a touch, and only once.
TEST_F(TutorialLevel, TheEndSaysWellDoneBeforeTheMenu) {
    tutorial->setCurrentTask(Task::ReachFinish);
    send("add_player_score");
    EXPECT_TRUE(tutorial->isFinished());
    EXPECT_EQ(log->count("go_to_main_menu"), 0);
    EXPECT_TRUE(tutorial->getBubble()->isVisible());
    EXPECT_FALSE(tutorial->getHint()->isVisible());
    EXPECT_EQ(tutorial->getBubbleText()->getString(), TextUtil::getInstance()->makeText("ZRK,game_tutor,done"));
    EXPECT_NE(tutorial->getBubbleText()->getString().find("Well done"), std::string::npos);
    frames(60);
    EXPECT_EQ(log->count("go_to_main_menu"), 0);
    // Nothing moves the lesson back once it is over.
    send("hero_resetted");
    EXPECT_EQ(tutorial->getBubbleText()->getString(), TextUtil::getInstance()->makeText("ZRK,game_tutor,done"));
    touch(Code::Began, middle());
    touch(Code::Ended, middle());
    EXPECT_EQ(log->count("go_to_main_menu"), 1);
    frames(200);
    EXPECT_EQ(log->count("go_to_main_menu"), 1);
}

TEST_F(TutorialLevel, TheStarAppearsAfterHalfASecondWithTheArrowBouncingAboveIt) {
    tutorial->getTutorialLayer()->setPaused(true);
    tutorial->setCurrentTask(Task::GrabStar);
    Star* star = tutorial->getTutorialLayer()->getStar("star_0_A");
    ASSERT_NE(star, nullptr);
    frames(27);
    EXPECT_FALSE(star->isActive());
    EXPECT_FALSE(tutorial->getHint()->isVisible());
    frames(5);
    EXPECT_TRUE(star->isActive());
    ASSERT_TRUE(tutorial->getHint()->isVisible());
    EXPECT_FLOAT_EQ(tutorial->getHint()->getRotation(), 90.0f);
    // At the star's place on the screen, then up 30 points and back every second.
    engine::Node* area = tutorial->getContent()->getChildByName("gameLayer");
    const engine::Vec2 at = tutorial->getHint()->getParent()->convertToNodeSpace(area->convertToWorldSpace(
        tutorial->getTutorialLayer()->worldToScreen(star->getFixture()->GetBody()->GetPosition())));
    const float start = tutorial->getHint()->getPositionY();
    EXPECT_NEAR(tutorial->getHint()->getPositionX(), at.x, 0.01f);
    EXPECT_NEAR(start, at.y, 2.0f);
    frames(28);
    EXPECT_NEAR(tutorial->getHint()->getPositionY(), at.y + 30.0f, 2.0f);
    frames(30);
    EXPECT_NEAR(tutorial->getHint()->getPositionY(), at.y, 2.0f);
    // Entering the task again (a reset) replaces the pending star instead of adding a second arrow.
    star->setActive(false);
    tutorial->setCurrentTask(Task::GrabStar);
    EXPECT_FALSE(tutorial->getHint()->isVisible());
    frames(32);
    EXPECT_TRUE(star->isActive());
    EXPECT_EQ(tutorial->getHint()->getNumberOfRunningActions(), 1u);
}

TEST_F(TutorialLevel, ACarriedStarSkipsStraightToTheFinish) {
    tutorial->getTutorialLayer()->getInfoByName("head")->sprite->setTag(1);
    tutorial->setCurrentTask(Task::GrabStar);
    EXPECT_EQ(tutorial->getCurrentTask(), Task::ReachFinish);
    ASSERT_TRUE(tutorial->getHint()->isVisible());
    engine::Node* ring = tutorial->getTutorialLayer()->getInfoByName("finishRing")->sprite;
    const engine::Vec2 at =
        tutorial->getHint()->getParent()->convertToNodeSpace(ring->getParent()->convertToWorldSpace(ring->getPosition()));
    EXPECT_NEAR(tutorial->getHint()->getPositionX(), at.x, 0.01f);
    EXPECT_NEAR(tutorial->getHint()->getPositionY(), at.y, 0.01f);
    // A reset keeps the star (the practice hero does not lose it): back to the finish at once.
    send("hero_resetted");
    EXPECT_EQ(tutorial->getCurrentTask(), Task::ReachFinish);
}

TEST_F(TutorialLevel, TheArrowStaysInsideTheScreenWidth) {
    struct Case {
        float x, expected;
    };
    const float width = tutorial->getContent()->getContentSize().width;
    for (const Case& c : {Case{-50.0f, 0.0f}, Case{200.0f, 200.0f}, Case{width + 80.0f, width}}) {
        tutorial->setHint(engine::Vec2(c.x, -40.0f), 45.0f);
        EXPECT_FLOAT_EQ(tutorial->getHint()->getPositionX(), c.expected) << c.x;
        EXPECT_FLOAT_EQ(tutorial->getHint()->getPositionY(), -40.0f) << c.x;  // y is left alone
        EXPECT_FLOAT_EQ(tutorial->getHint()->getRotation(), 45.0f);
    }
}

TEST_F(TutorialLevel, TheJoystickStaysClearOfTheEdgesAndTurnsSwipesIntoPushes) {
    touch(Code::Began, {20.0f, 20.0f});
    EXPECT_TRUE(tutorial->getJoystick()->isVisible());
    EXPECT_EQ(tutorial->getJoystick()->getPosition(), engine::Vec2(100.0f, 180.0f));
    EXPECT_TRUE(input()->isKeyPressed(InputFrame::KEY_ROPE));
    touch(Code::Moved, {24.0f, 20.0f});
    EXPECT_FALSE(input()->isKeyPressed(InputFrame::KEY_PUSH));
    EXPECT_EQ(input()->getVector(), engine::Vec2(0.0f, 0.0f));
    touch(Code::Moved, {20.0f, 26.0f});  // 6 points from where the finger began
    EXPECT_TRUE(input()->isKeyPressed(InputFrame::KEY_PUSH));
    EXPECT_NEAR(input()->getVector().x, 0.0f, 1e-5f);
    EXPECT_NEAR(input()->getVector().y, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(input()->getRatioValue(InputFrame::RATIO_ROPE), 0.0f);
    touch(Code::Ended, {20.0f, 26.0f});
    EXPECT_FALSE(tutorial->getJoystick()->isVisible());
    EXPECT_EQ(input()->getKeys(), 0);

    const float w = tutorial->getControlPanel()->getContentSize().width;
    const float h = tutorial->getControlPanel()->getContentSize().height;
    touch(Code::Began, {w - 5.0f, h - 5.0f});
    EXPECT_EQ(tutorial->getJoystick()->getPosition(), engine::Vec2(w - 100.0f, h - 180.0f));
    touch(Code::Ended, {w - 5.0f, h - 5.0f});
}

TEST_F(TutorialLevel, TheRopeButtonsAnswerAsFarAwayAsInAMatch) {
    constexpr int kBegan = static_cast<int>(engine::ui::TouchEventType::Began);
    constexpr int kMoved = static_cast<int>(engine::ui::TouchEventType::Moved);
    constexpr int kEnded = static_cast<int>(engine::ui::TouchEventType::Ended);
    engine::Node* buttons = tutorial->getJoystick()->getChildByName("up_down");
    ASSERT_NE(buttons, nullptr);
    buttons->setVisible(true);
    struct Case {
        float above;  // button heights above the up button's centre
        float rope;
        bool push;
    };
    for (const Case& c : {Case{1.2f, -1.0f, false}, Case{1.4f, 0.0f, true}}) {
        tutorial->onControlTouch(kBegan, middle());
        engine::Node* up = buttons->getChildByName("up");
        ASSERT_NE(up, nullptr);
        const engine::Size size = up->getContentSize();
        const engine::Vec2 at =
            up->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * (0.5f + c.above)});
        tutorial->onControlTouch(kMoved, at);
        EXPECT_FLOAT_EQ(input()->getRatioValue(InputFrame::RATIO_ROPE), c.rope) << c.above;
        EXPECT_EQ(input()->isKeyPressed(InputFrame::KEY_PUSH), c.push) << c.above;
        tutorial->onControlTouch(kEnded, at);
        EXPECT_EQ(input()->getKeys(), 0);
    }
}

TEST_F(TutorialLevel, ThePracticeLevelStaysInTheMiddleOfTheScreen) {
    engine::Node* area = tutorial->getContent()->getChildByName("gameLayer");
    const engine::Size size = area->getContentSize();
    const engine::Vec2 centre = area->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
    EXPECT_FLOAT_EQ(centre.x, 320.0f);
    EXPECT_FLOAT_EQ(centre.y, 480.0f);
    // It does not follow the hero: a swing leaves the view where it was.
    touch(Code::Began, middle());
    frames(40);
    EXPECT_EQ(area->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f}), centre);
}

TEST_F(TutorialLevel, OnlyTheHerosHalfOfTheMirroredLevelIsShown) {
    TutorialLayer* layer = tutorial->getTutorialLayer();
    for (const char* hidden : {"enemy", "enemyBody", "star_0_B", "pedestal_B", "portalEnemyA", "portalEnemyB"}) {
        ASSERT_NE(layer->getInfoByName(hidden), nullptr) << hidden;
        EXPECT_FALSE(layer->getInfoByName(hidden)->sprite->isVisible()) << hidden;
    }
    for (const char* shown : {"headBody", "finishRing", "pedestal_A", "portalHeroA", "portalHeroB"}) {
        ASSERT_NE(layer->getInfoByName(shown), nullptr) << shown;
        EXPECT_TRUE(layer->getInfoByName(shown)->sprite->isVisible()) << shown;
    }
}

TEST_F(TutorialLevel, TheEndOfTheLevelFadesTheControls) {
    send("set_level_finished");
    frames(40);
    EXPECT_EQ(tutorial->getControlPanel()->getOpacity(), 0);
    EXPECT_EQ(tutorial->getTutorialLayer()->getDrawNode()->getOpacity(), 0);
}

TEST_F(TutorialLevel, RemovedItLeavesNothingBehind) {
    touch(Code::Began, middle());
    frames(2);
    engine::Node* content = tutorial->getContent();
    ASSERT_NE(content->getParent(), nullptr);
    content->retain();
    // Kept to look at its input state once it is gone from the facade.
    tutorial->retain();
    Facade::getInstance()->removeMediator(TutorialLevelMediator::NAME());
    EXPECT_EQ(content->getParent(), nullptr);
    content->release();
    EXPECT_EQ(input()->getKeys(), 0);
    tutorial->release();
    touch(Code::Ended, middle());
    frames(2);
}

}  // namespace
