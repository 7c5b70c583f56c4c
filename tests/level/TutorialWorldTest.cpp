/*
 * Runs the practice level on scenes written as text: each test loads one, steps it by frames with
 * the rope key held or the hero put in place, then checks bodies, input state and sent
 * notifications. Loading comes first, because the tests read the hero, stars and targets from the
 * loaded layer. Tests that count notifications clear the sent list just before the step they
 * measure.
 */
#include "LevelWorldFixture.h"

#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/TutorialHero.h"
#include "game/level/TutorialLayer.h"

namespace {

class TutorialWorldTest : public LevelWorldTest {
protected:
    // create() is given no level number, so the scene has to be written as level 999 beforehand.
    // Both pointers name the same layer, so a test that removes it must clear both.
    TutorialLayer* loadTutorial(const SceneText& scene) {
        writeLevel(999, scene.json());
        tutorial = TutorialLayer::create(parent, &session);
        layer = tutorial;
        return tutorial;
    }
    // The rope key stays down afterwards; a loop that loads another level has to reset the input
    // itself.
    void hold(int n, float dt = kDt) {
        input()->setKeyStatus(InputFrame::KEY_ROPE, true);
        frames(n, dt);
    }
    TutorialLayer* tutorial = nullptr;
};

TEST_F(TutorialWorldTest, ThePracticeLevelHasNoEnemyAndOnlyHeroSideStars) {
    SceneText scene(-10.0f);
    scene.hero(0.0f, 1.0f)
        .enemy(2.0f, 1.0f)
        .target(0.0f, 2.0f)
        .star("star_0_A", -1.0f, 1.0f)
        .star("star_0_B", 1.0f, 1.0f);
    loadTutorial(scene);
    ASSERT_NE(tutorial->getHero(), nullptr);
    EXPECT_EQ(tutorial->getEnemy(), nullptr);
    ASSERT_EQ(tutorial->getStars().size(), 1u);
    EXPECT_EQ(tutorial->getStars()[0]->getId(), "star_0_A");
    // Targets get no name in the scene; the first is found as "target_0", and an unknown name
    // gives null.
    EXPECT_EQ(tutorial->getTarget("target_0"), tutorial->getTargets()[0]);
    EXPECT_EQ(tutorial->getTarget("target_7"), nullptr);
    // The star is offered without any notification, and the worker is never involved.
    tutorial->createRandomStar();
    // With a single star loaded, the random choice can only fall on this one.
    EXPECT_TRUE(tutorial->getStar("star_0_A")->isActive());
    EXPECT_TRUE(named("star_created").empty());
    EXPECT_EQ(worker()->getGameLayer(), nullptr);
}

TEST_F(TutorialWorldTest, WhilePausedNothingMovesAndTheRopeKeyDoesNothing) {
    SceneText scene(-10.0f);
    scene.hero(0.0f, 3.0f).target(1.0f, 3.0f);
    loadTutorial(scene);
    frames(10);
    // Ten frames of falling come first, so the pause has to hold a body that is already moving.
    const b2Vec2 before = heroBody()->GetPosition();
    tutorial->setPaused(true);
    hold(30);
    EXPECT_EQ(heroBody()->GetPosition(), before);
    EXPECT_FALSE(tutorial->getHero()->isOnRope());
    tutorial->setPaused(false);
    hold(1);
    EXPECT_TRUE(tutorial->getHero()->isOnRope());
    EXPECT_LT(heroBody()->GetPosition().y, before.y);
}

TEST_F(TutorialWorldTest, TheRopeSettlesAtOnePointThreeOnlyFromAbove) {
    struct Case {
        const char* name;
        float start;
        int frames;
        float expected;
    };
    // The rope loses 0.5 m per second: 84 frames of 1/60 s take 0.7 m off 2 m, 60 frames take 0.5
    // m. A rope already below 1.3 m is neither shortened nor lengthened.
    const Case cases[] = {
        {"2 m shrinks to 1.3 m in 1.4 s", 2.0f, 84, 1.3f},
        {"not before", 2.0f, 60, 1.5f},
        {"0.9 m keeps its length", 0.9f, 84, 0.9f},
    };
    for (const auto& c : cases) {
        SceneText scene;
        scene.hero(0.0f, 5.0f - c.start).target(0.0f, 5.0f);
        loadTutorial(scene);
        input()->setRatioValue(InputFrame::RATIO_ROPE, 1.0f);  // not used in the tutorial
        // A frame of no time shoots the rope without shortening it, so exactly c.frames frames of
        // shrinking follow.
        hold(1, 0.0f);
        ASSERT_TRUE(tutorial->getHero()->isOnRope()) << c.name;
        hold(c.frames);
        EXPECT_NEAR(tutorial->getHero()->getRope().maxLength(), c.expected, 1e-4f) << c.name;
        tutorial->removeFromParent();
        layer = tutorial = nullptr;
        input()->reset();
    }
}

TEST_F(TutorialWorldTest, ALockedMoveUsesTheSwipeUpWithoutPushing) {
    for (bool locked : {true, false}) {
        SceneText scene;
        scene.hero(0.0f, 3.7f).target(0.0f, 5.0f);  // 1.3 m: the length stays, so a push is evaluated
        loadTutorial(scene);
        hold(1, 0.0f);
        tutorial->getHero()->setMoveLocked(locked);
        placeHero(0.0f, 3.7f, 2.0f, 0.0f);
        sent.clear();
        input()->setKeyStatus(InputFrame::KEY_PUSH, true);
        input()->setVector({1.0f, 0.0f});
        hold(1);
        // The swipe is used up in both cases; only the unlocked one sends a force.
        EXPECT_FALSE(input()->isKeyPressed(InputFrame::KEY_PUSH)) << locked;
        EXPECT_EQ(input()->getVector(), engine::Vec2(0.0f, 0.0f)) << locked;
        EXPECT_EQ(named("force_applyed").size(), locked ? 0u : 1u) << locked;
        tutorial->removeFromParent();
        layer = tutorial = nullptr;
        input()->reset();
    }
}

TEST_F(TutorialWorldTest, NoPushInAFrameWhereTheRopeLengthChanged) {
    SceneText scene;
    scene.hero(0.0f, 3.0f).target(0.0f, 5.0f);  // 2 m: shrinking every frame
    loadTutorial(scene);
    hold(1, 0.0f);
    sent.clear();
    input()->setKeyStatus(InputFrame::KEY_PUSH, true);
    input()->setVector({1.0f, 0.0f});
    hold(1);
    EXPECT_TRUE(named("force_applyed").empty());
    // Unlike a locked move, the swipe is not used up here: the key stays pressed after the frame.
    EXPECT_TRUE(input()->isKeyPressed(InputFrame::KEY_PUSH));
}

TEST_F(TutorialWorldTest, SensorsWorkFromTheFirstFrameAndAResetKeepsTheStar) {
    SceneText scene;
    scene.hero(-2.0f, 0.0f).star("star_0_A", 0.0f, 0.0f).sensor("finish", 2.0f, 0.0f, 0.5f);
    loadTutorial(scene);
    ASSERT_FALSE(worker()->isRun());
    tutorial->createRandomStar();
    placeHero(0.0f, 0.0f);
    frames(2);
    EXPECT_EQ(named("star_grabbed").size(), 1u);
    placeHero(2.0f, 0.0f);
    frames(2);
    EXPECT_TRUE(tutorial->getHero()->isAtFinish());
    sent.clear();
    tutorial->getHero()->reset();
    EXPECT_FALSE(tutorial->getHero()->isAtFinish());
    // Tag 1 outlasts the reset: the hero still carries the grabbed star.
    EXPECT_EQ(tutorial->getInfoByName("head")->sprite->getTag(), 1);
    EXPECT_EQ(indexOf("star_created"), -1);
    // The list was cleared just before the reset, so index 0 means this is the first notification
    // it sends.
    EXPECT_EQ(indexOf("hero_resetted"), 0);
    EXPECT_EQ(heroBody()->GetPosition(), b2Vec2(-2.0f, 0.0f));
}

TEST_F(TutorialWorldTest, APortalEntryLetsTheJoystickGoWithoutASound) {
    SceneText scene;
    scene.hero(-3.0f, 0.0f).sensor("portalXA", 0.0f, 0.0f, 0.4f).sensor("portalXB", 2.0f, 2.0f, 0.4f);
    loadTutorial(scene);
    // 0.3 m from the centre of portalXA, inside its 0.4 m.
    placeHero(0.3f, 0.0f);
    frames(2);
    EXPECT_TRUE(tutorial->getHero()->isInPortal());
    // Half a second is enough for the hero to come out at portalXB, where x is 2.
    frames(30);
    EXPECT_NEAR(heroBody()->GetPosition().x, 2.0f, 0.1f);
    EXPECT_EQ(named("remove_joystic").size(), 1u);
    EXPECT_TRUE(named("play_sound").empty());
}

}  // namespace
