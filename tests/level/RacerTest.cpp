/*
 * Plays the hero through small generated levels and checks the rope, swipes, stars, finish,
 * portals, funnel and catapult by the hero's state and the notifications the level sends. A test
 * builds a scene, loads it, starts the worker if sensors matter, places the hero under the world
 * lock and then runs frames. Frames with a step of 0 let the hero act on its input without game
 * time passing, so lengths and forces can be compared exactly. The session outlives a layer, so
 * tests that load several scenes in a loop must clear the layer and whatever input or worker state
 * they used after each case.
 */
#include "LevelWorldFixture.h"

#include "engine/scene/Sprite.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/VRope.h"

namespace {

class RacerTest : public LevelWorldTest {
protected:
    // Holds the rope key for `n` frames of `dt`.
    void hold(int n, float dt = kDt) {
        // The key stays down after this returns, until letGo or a reset of the input. Calling hold
        // again therefore continues the same press.
        input()->setKeyStatus(InputFrame::KEY_ROPE, true);
        frames(n, dt);
    }
    void letGo(int n = 1) {
        // At least one frame must follow for the hero to notice the release.
        input()->setKeyStatus(InputFrame::KEY_ROPE, false);
        frames(n);
    }
    float ropeLength() const { return layer->getHero()->getRope().maxLength(); }
    // Starts the match so that sensors count (the worker must run).
    void startMatch() { worker()->start(); }
};

TEST_F(RacerTest, HoldingTheRopeShootsAtTheClosestTargetButNotTheLastOneAgain) {
    SceneText scene;
    // Target 0 is closer to the hero than target 1.
    scene.hero(0.0f, 1.0f).target(0.0f, 2.0f).target(1.0f, 2.2f);
    load(scene);
    Hero* hero = layer->getHero();
    // Automatic length control would pull the rope towards 1.3 m; without it the length stays at
    // the distance where the rope caught.
    hero->setAutoRope(false);
    hold(1, 0.0f);
    ASSERT_TRUE(hero->isOnRope());
    EXPECT_EQ(hero->getCurrentTarget(), layer->getTargets()[0]);
    // The hero is at y = 1 and the target at y = 2. The other target is about 1.56 m away, so it
    // is in reach but farther.
    EXPECT_NEAR(ropeLength(), 1.0f, 1e-5f);
    ASSERT_EQ(named("rope_created").size(), 1u);
    EXPECT_FLOAT_EQ(named("rope_created")[0].x, 0.0f);
    EXPECT_FLOAT_EQ(named("rope_created")[0].y, 2.0f);
    EXPECT_EQ(named("play_sound")[0].body, "grab");
    ASSERT_NE(hero->getVisualRope(), nullptr);

    letGo(1);
    EXPECT_FALSE(hero->isOnRope());
    EXPECT_EQ(hero->getVisualRope(), nullptr);
    EXPECT_EQ(named("rope_destroyed").size(), 1u);
    EXPECT_EQ(hero->getLastTarget(), layer->getTargets()[0]);

    // Target 0 is still the closest, but it was used last: the rope goes to target 1.
    hold(1, 0.0f);
    // Being the last target outweighs being closer: 1.56 m wins over 1 m here.
    EXPECT_EQ(hero->getCurrentTarget(), layer->getTargets()[1]);
}

TEST_F(RacerTest, NoTargetInReachMeansNoRopeAndAnotherTryNextFrame) {
    SceneText scene;
    // 2.5 m away is out of reach. The move to y = 2 below leaves 1.5 m, which is in reach.
    scene.hero(0.0f, 1.0f).target(0.0f, 3.5f);
    load(scene);
    hold(3, 0.0f);
    EXPECT_FALSE(layer->getHero()->isOnRope());
    EXPECT_TRUE(named("rope_created").empty());
    placeHero(0.0f, 2.0f);
    // The key was never released in between, so a failed shot is retried while it is held and
    // needs no new press.
    hold(1, 0.0f);
    EXPECT_TRUE(layer->getHero()->isOnRope());
}

TEST_F(RacerTest, AutoRopeSettlesAtOnePointThreeMetres) {
    struct Case {
        const char* name;
        float start;  // metres from the target
        int frames;   // held at 1/60 s
        float expected;
    };
    // The 1.8 m rope loses 0.5 × 0.5 = 0.25 m in 30 frames, giving 1.55, and 0.5 m in 60 frames,
    // giving 1.3. The 0.9 m rope is lengthened in a single step, not at that speed.
    const Case cases[] = {
        {"long rope shortens at 0.5 m/s", 1.8f, 60, 1.3f},
        {"half way after half a second", 1.8f, 30, 1.55f},
        {"short rope jumps to 1.3 m at once", 0.9f, 1, 1.3f},
    };
    for (const auto& c : cases) {
        SceneText scene;
        scene.hero(0.0f, 5.0f - c.start).target(0.0f, 5.0f);
        load(scene);
        layer->getHero()->setAutoRope(true);
        // Catches the rope with no time passing, so the counted frames below start from exactly
        // the distance in the table.
        hold(1, 0.0f);
        ASSERT_TRUE(layer->getHero()->isOnRope()) << c.name;
        hold(c.frames);
        EXPECT_NEAR(ropeLength(), c.expected, 1e-4f) << c.name;
        // load() overwrites the pointer without removing the old layer, which would stay in the
        // parent beside the next one.
        layer->removeFromParent();
        layer = nullptr;
        // The input belongs to the session and not to the layer, so the rope key would still be
        // down in the next case.
        input()->reset();
    }
}

TEST_F(RacerTest, ManualRopeLengthFollowsTheRatioWithinItsLimits) {
    SceneText scene;
    scene.hero(0.0f, 3.0f).target(0.0f, 5.0f);
    load(scene);
    Hero* hero = layer->getHero();
    hero->setAutoRope(false);
    hold(1, 0.0f);
    ASSERT_NEAR(ropeLength(), 2.0f, 1e-5f);
    // A ratio of -1 shortens at 1 m/s: from 2 m to 0.7 m takes 1.3 s, or 78 frames.
    input()->setRatioValue(InputFrame::RATIO_ROPE, -1.0f);
    sent.clear();
    hold(78);  // 1.3 s
    EXPECT_NEAR(ropeLength(), 0.7f, 1e-4f);
    EXPECT_GE(named("rope_lenth_changed").size(), 78u);
    // At the limit the length stays and nothing more is sent.
    hold(2);
    // Counted only after two spare frames, so that rounding over the 78 small steps cannot leave
    // one last change to arrive later.
    const size_t changes = named("rope_lenth_changed").size();
    EXPECT_FLOAT_EQ(named("rope_lenth_changed").back().x, 0.7f);
    hold(40);
    EXPECT_NEAR(ropeLength(), 0.7f, 1e-6f);
    EXPECT_EQ(named("rope_lenth_changed").size(), changes);
    // Lengthening stops at 2 m.
    input()->setRatioValue(InputFrame::RATIO_ROPE, 1.0f);
    // 1.3 s would be enough to get back to 2 m; the rest of the 2 s shows that the length stops
    // there.
    hold(120);
    EXPECT_NEAR(ropeLength(), 2.0f, 1e-6f);
    // Every change rebuilt the drawn rope for the new length: 40 points at 2 m.
    ASSERT_NE(hero->getVisualRope(), nullptr);
    EXPECT_EQ(hero->getVisualRope()->getCount(), 40);
}

TEST_F(RacerTest, ASwipePushesOnceAlongTheMotion) {
    struct Case {
        const char* name;
        b2Vec2 velocity;
        b2Vec2 swipe;
        b2Vec2 force;
    };
    // The reciprocal of the length of (0.01, 5), which stands in as direction of motion when the
    // hero moves straight up.
    const float d = 1.0f / std::sqrt(0.01f * 0.01f + 25.0f);
    const float ux = 0.01f * d, uy = 5.0f * d;  // (0.01, 5) normalised
    // The force is 0.2 times the part of the swipe that lies along the motion. For velocity (3, 4)
    // the direction is (0.6, 0.8): the first swipe has a part of 1 and gives (0.12, 0.16), the
    // opposite one -1, and (0.8, -0.6) gives 0.48 - 0.48 = 0.
    const Case cases[] = {
        {"along the motion", {3.0f, 4.0f}, {0.6f, 0.8f}, {0.6f * 0.2f, 0.8f * 0.2f}},
        {"against the motion brakes", {3.0f, 4.0f}, {-0.6f, -0.8f}, {-0.6f * 0.2f, -0.8f * 0.2f}},
        {"across does nothing", {3.0f, 4.0f}, {0.8f, -0.6f}, {0.0f, 0.0f}},
        {"straight up uses (0.01, 5)", {0.0f, 5.0f}, {0.0f, 1.0f}, {ux * 0.2f * uy, uy * 0.2f * uy}},
    };
    for (const auto& c : cases) {
        SceneText scene;
        scene.hero(0.0f, 3.0f).target(0.0f, 4.0f);
        load(scene);
        hold(1, 0.0f);
        // Placed after the rope has caught, so the velocity is exactly the one in the table when
        // the push is worked out.
        placeHero(0.0f, 3.0f, c.velocity.x, c.velocity.y);
        sent.clear();
        input()->setKeyStatus(InputFrame::KEY_PUSH, true);
        input()->setVector({c.swipe.x, c.swipe.y});
        hold(1, 0.0f);
        const auto pushes = named("force_applyed");
        // A push is reported even when its force is zero, as in the case across the motion.
        ASSERT_EQ(pushes.size(), 1u) << c.name;
        EXPECT_NEAR(pushes[0].x, c.force.x, 1e-5f) << c.name;
        EXPECT_NEAR(pushes[0].y, c.force.y, 1e-5f) << c.name;
        // The rope's length goes with every push.
        EXPECT_EQ(named("rope_lenth_changed").size(), 1u) << c.name;
        // The swipe is used up.
        EXPECT_FALSE(input()->isKeyPressed(InputFrame::KEY_PUSH)) << c.name;
        EXPECT_EQ(input()->getVector(), engine::Vec2(0.0f, 0.0f)) << c.name;
        // The rope key is still held but the swipe is gone, so a second frame must add no push.
        hold(1, 0.0f);
        EXPECT_EQ(named("force_applyed").size(), 1u) << c.name;
        layer->removeFromParent();
        layer = nullptr;
        input()->reset();
    }
}

TEST_F(RacerTest, ThePushChangesTheVelocityByForceTimesStepOverMass) {
    SceneText scene;
    scene.hero(0.0f, 3.0f).target(0.0f, 4.0f);
    load(scene);
    hold(1, 0.0f);
    placeHero(0.0f, 3.0f, 2.0f, 0.0f);
    input()->setKeyStatus(InputFrame::KEY_PUSH, true);
    input()->setVector({1.0f, 0.0f});
    hold(1, kDt);  // the push is applied after this frame's step, so it acts in the next one
    const float mass = heroBody()->GetMass();
    // Read after the first frame, when the push is applied but has not yet changed the velocity.
    const float before = heroBody()->GetLinearVelocity().x;
    hold(1, kDt);
    // The hero's solid circle of radius 0.15 and density 1 has a mass of about 0.071, and the
    // magnet has density 0 and adds none. The expected change is 0.2 / 60 / 0.071, about 0.047.
    // The swipe runs along the motion, so the full 0.2 counts, and the scene has no gravity.
    EXPECT_NEAR(heroBody()->GetLinearVelocity().x - before, 0.2f * kDt / mass, 0.01f);
}

TEST_F(RacerTest, SensorsCountOnlyWhileTheMatchRuns) {
    SceneText scene;
    // The sensor lies on the hero's start, so they overlap from the beginning, before the match
    // runs.
    scene.hero(0.0f, 1.0f).sensor("finish", 0.0f, 1.0f, 0.5f);
    load(scene);
    frames(2);
    EXPECT_FALSE(layer->getHero()->isAtFinish());
    // Leave and come back once the match runs.
    placeHero(0.0f, 5.0f);
    // These frames let the old overlap end. Box2D reports a contact's beginning only once per
    // overlap, so a hero that stayed inside would give no new event after the start.
    frames(2);
    startMatch();
    placeHero(0.0f, 1.0f);
    frames(2);
    EXPECT_TRUE(layer->getHero()->isAtFinish());
}

TEST_F(RacerTest, AGrabbedStarIsScoredOnlyThroughTheFinishIntoTheScoreRing) {
    SceneText scene;
    // The finish and the first score ring share a centre, with radii of 1 and 0.3. The second ring
    // is 2.5 m from that centre, far outside the finish, and serves to enter a ring without
    // passing the finish.
    scene.hero(-2.0f, 0.0f)
        .star("star_0_A", 0.0f, 0.0f)
        .star("star_1_A", 0.0f, 4.0f)
        .sensor("finish", 2.0f, 0.0f, 1.0f)
        .sensor("score", 2.0f, 0.0f, 0.3f)
        .sensor("score", 4.5f, 0.0f, 0.3f);
    load(scene);
    startMatch();
    // Only this star is made active; star_1_A stays inactive for the check further down.
    layer->createStar("star_0_A");
    Hero* hero = layer->getHero();
    RUBEImageInfo* carrier = layer->getInfoByName("head");

    // Straight into the score ring without the finish: nothing.
    placeHero(4.5f, 0.0f);
    frames(2);
    // Touching a ring is not enough: the score state needs the finish to have been entered first.
    EXPECT_FALSE(hero->isAtScore());

    placeHero(0.0f, 0.0f);
    frames(2);
    ASSERT_EQ(named("star_grabbed").size(), 1u);
    EXPECT_EQ(named("star_grabbed")[0].body, "star_0_A");
    EXPECT_FALSE(layer->getStar("star_0_A")->isActive());
    EXPECT_FALSE(layer->getInfoByName("star_0_A")->sprite->isVisible());  // taken: no longer drawn
    // The tag of the hero's "head" image tells whether a star is carried: 1 while carrying, 0
    // otherwise.
    EXPECT_EQ(carrier->sprite->getTag(), 1);
    EXPECT_TRUE(carrier->sprite->isVisible());
    const auto hints = named("update_star_hint");
    ASSERT_FALSE(hints.empty());
    // std::to_string prints floats with six decimals, hence this spelling of the point (0, 0).
    EXPECT_EQ(hints.back().body, "0.000000,0.000000");
    EXPECT_EQ(named("play_sound").back().body, "get_coin");

    // An inactive star is not taken.
    placeHero(0.0f, 4.0f);
    frames(2);
    EXPECT_EQ(named("star_grabbed").size(), 1u);

    // 0.9 m from the common centre is within the finish radius of 1 but beyond the 0.3 + 0.15 at
    // which the hero's body touches the ring.
    placeHero(2.0f, 0.9f);  // inside the finish only
    frames(2);
    EXPECT_TRUE(hero->isAtFinish());
    EXPECT_TRUE(named("add_player_score").empty());
    placeHero(2.0f, 0.0f);  // into the score ring
    frames(2);
    ASSERT_EQ(named("add_player_score").size(), 1u);
    EXPECT_EQ(carrier->sprite->getTag(), 0);
    EXPECT_FALSE(carrier->sprite->isVisible());  // scored: the mark leaves the hero
    EXPECT_EQ(named("play_sound").back().body, "big_circle");
    // Staying there scores no more.
    frames(5);
    // The star was used up by the first score, and the hero has not entered the ring again.
    EXPECT_EQ(named("add_player_score").size(), 1u);
}

TEST_F(RacerTest, LeavingTheFinishInsideTheScoreRingKeepsTheScoreState) {
    SceneText scene;
    // The score ring pokes out of the finish area on the right.
    scene.hero(-3.0f, 0.0f).sensor("finish", 0.0f, 0.0f, 0.5f).sensor("score", 0.55f, 0.0f, 0.3f);
    load(scene);
    startMatch();
    Hero* hero = layer->getHero();
    // The hero's body touches the finish up to 0.5 + 0.15 = 0.65 m from its centre and the ring up
    // to 0.3 + 0.15 = 0.45 m. Here the distances are 0.2 and 0.75, so only the finish is touched.
    placeHero(-0.2f, 0.0f);  // the finish first
    frames(2);
    // Now 0.4 m from the finish and 0.15 m from the ring, so both are touched.
    placeHero(0.4f, 0.0f);
    frames(2);
    EXPECT_TRUE(hero->isAtFinish());
    EXPECT_TRUE(hero->isAtScore());
    placeHero(0.75f, 0.0f);  // out of the finish, still in the score ring
    frames(2);
    // At x = 0.75 the finish is beyond its 0.65 m, while the ring's centre is only 0.2 m away.
    EXPECT_FALSE(hero->isAtFinish());
    EXPECT_TRUE(hero->isAtScore());
    placeHero(-3.0f, 0.0f);
    frames(2);
    EXPECT_FALSE(hero->isAtScore());
}

TEST_F(RacerTest, AResetWhileCarryingLosesTheStarAndOffersANewOne) {
    SceneText scene;
    scene.hero(-2.0f, 1.0f).target(-1.0f, 1.0f).star("star_0_A", 0.0f, 0.0f).star("star_1_A", 0.0f, 4.0f);
    load(scene);
    startMatch();
    layer->createStar("star_0_A");
    placeHero(0.0f, 0.0f);
    frames(2);
    ASSERT_EQ(layer->getInfoByName("head")->sprite->getTag(), 1);
    // From the star at (0, 0) the target at (-1, 1) is about 1.41 m away, so the reset also has a
    // rope to let go.
    hold(1, 0.0f);
    ASSERT_TRUE(layer->getHero()->isOnRope());
    sent.clear();
    // The worker has been started, so a reset, which moves the body, must run under the world
    // lock.
    withWorld([&] { layer->getHero()->reset(); });
    EXPECT_FALSE(layer->getHero()->isOnRope());
    EXPECT_EQ(layer->getInfoByName("head")->sprite->getTag(), 0);
    const int created = indexOf("star_created");
    const int resetted = indexOf("hero_resetted");
    // Without this check a missing star, with index -1, would pass the comparison below.
    ASSERT_GE(created, 0);
    EXPECT_LT(created, resetted);
    EXPECT_EQ(heroBody()->GetPosition(), b2Vec2(-2.0f, 1.0f));
    EXPECT_EQ(heroBody()->GetLinearVelocity(), b2Vec2(0.0f, 0.0f));
    // The camera follows the hero back to its start at once.
    EXPECT_EQ(layer->getCamera()->getTarget(), heroBody());
    // Without a star a reset offers none.
    sent.clear();
    withWorld([&] { layer->getHero()->reset(); });
    EXPECT_EQ(indexOf("star_created"), -1);
    // Index 0 means that nothing at all is sent before the reset notice when no star was carried.
    EXPECT_EQ(indexOf("hero_resetted"), 0);
}

TEST_F(RacerTest, APortalPullsTheRacerInAndPutsItAtTheExit) {
    SceneText scene;
    scene.hero(-3.0f, 0.0f)
        .target(0.0f, 1.0f)
        .sensor("portal1A", 0.0f, 0.0f, 0.4f)
        .sensor("portal1B", 2.0f, 3.0f, 0.4f);
    load(scene);
    startMatch();
    Hero* hero = layer->getHero();
    // Inside the entrance and only about 1.04 m from the target, so a rope would be possible if
    // the portal did not prevent it.
    placeHero(0.3f, 0.0f);
    hold(2);  // holding the rope does not stop the portal from taking over
    ASSERT_TRUE(hero->isInPortal());
    // A rope is never shot while in a portal.
    EXPECT_FALSE(hero->isOnRope());
    letGo(1);
    ASSERT_TRUE(static_cast<bool>(hero->getPortalRope()));
    EXPECT_EQ(named("remove_joystic").size(), 1u);
    EXPECT_EQ(named("play_sound").back().body, "teleport");
    // The racer shrinks with the rope.
    frames(5);
    EXPECT_LT(hero->getPortalScale(), 0.4f);
    // 0.3 is the image's scale in the scene and 2.5 is 1 / 0.4, so at the full portal scale of 0.4
    // the image is back at exactly 0.3.
    EXPECT_NEAR(layer->getInfoByName("headBody")->scale, 0.3f * hero->getPortalScale() * 2.5f, 1e-5f);
    frames(30);
    EXPECT_FALSE(hero->isInPortal());
    EXPECT_FALSE(static_cast<bool>(hero->getPortalRope()));
    // The tolerance leaves room for a little movement after the hero arrives at the exit.
    EXPECT_NEAR(heroBody()->GetPosition().x, 2.0f, 0.1f);
    EXPECT_NEAR(heroBody()->GetPosition().y, 3.0f, 0.1f);
    // Back to full size within 0.4 s.
    frames(30);
    EXPECT_FLOAT_EQ(hero->getPortalScale(), 0.4f);
}

TEST_F(RacerTest, APortalWithoutItsExitDoesNothing) {
    SceneText scene;
    // The two portals have different numbers, so neither is the other's exit.
    scene.hero(-3.0f, 0.0f).sensor("portal2A", 0.0f, 0.0f, 0.4f).sensor("portal3B", 2.0f, 3.0f, 0.4f);
    load(scene);
    startMatch();
    placeHero(0.0f, 0.0f);
    frames(3);
    EXPECT_FALSE(layer->getHero()->isInPortal());
    EXPECT_FALSE(static_cast<bool>(layer->getHero()->getPortalRope()));
}

TEST_F(RacerTest, TheFunnelCapturesOnlyAHeroWithTheBoostCarryingAStar) {
    struct Case {
        const char* name;
        bool funnel;
        bool carrying;
        bool captured;
    };
    // Both conditions are needed; each of the last two cases leaves out one of them.
    const Case cases[] = {
        {"boost and star", true, true, true},
        {"boost without a star", true, false, false},
        {"star without the boost", false, true, false},
    };
    for (const auto& c : cases) {
        SceneText scene;
        // Gate and star both cover (0.9, 0), so one placement enters the gate and takes the star
        // if it is active.
        scene.hero(-3.0f, 0.0f)
            .sensor("gate", 0.0f, 0.0f, 1.0f)
            .star("star_0_A", 0.9f, 0.0f)
            .star("star_1_A", -3.0f, 3.0f);
        load(scene);
        startMatch();
        if (c.funnel) layer->setHeroConfig(false, true, false);
        if (c.carrying) layer->createStar("star_0_A");
        placeHero(0.9f, 0.0f);
        frames(2);
        EXPECT_EQ(static_cast<bool>(layer->getHero()->getGateRope()), c.captured) << c.name;
        if (c.captured) {
            EXPECT_TRUE(layer->getHero()->isInGate());
            // The damping is raised for the time of the capture and must be back at 0 once the
            // hero is let go.
            EXPECT_FLOAT_EQ(heroBody()->GetLinearDamping(), 3.0f);
            // Pulled in until 0.3 m from the centre, then let go.
            frames(60);
            EXPECT_FALSE(static_cast<bool>(layer->getHero()->getGateRope())) << c.name;
            // Slightly more than the release distance of 0.3 m, since the hero may still move
            // after being let go.
            EXPECT_LT(heroBody()->GetPosition().Length(), 0.35f) << c.name;
            EXPECT_FLOAT_EQ(heroBody()->GetLinearDamping(), 0.0f);
        }
        layer->removeFromParent();
        layer = nullptr;
        // The worker belongs to the session and was started in this pass; it is stopped after the
        // layer has gone, so that the next scene loads without it running.
        worker()->stop();
    }
}

TEST_F(RacerTest, TheCatapultPushesWhileTheRopeKeyIsHeld) {
    struct Case {
        const char* name;
        bool boost;
        b2Vec2 force;
        bool removesJoystick;
    };
    for (const Case& c :
         {Case{"plain", false, {0.0f, 1.0f}, false}, Case{"boosted", true, {1.0f, 20.0f}, true}}) {
        SceneText scene;
        scene.hero(0.0f, 0.0f).target(0.0f, 1.0f).sensor("catapult", 0.0f, 0.0f, 0.5f);
        load(scene);
        startMatch();
        if (c.boost) layer->setHeroConfig(false, false, true);
        // The hero starts on the sensor. That counts here because the match was started before the
        // first frame.
        frames(1);
        ASSERT_TRUE(layer->getHero()->isIsOnCatapult()) << c.name;
        sent.clear();
        hold(1);
        // The catapult takes the frame: no rope even with a target in reach.
        EXPECT_FALSE(layer->getHero()->isOnRope()) << c.name;
        // The boost replaces the plain upward force of (0, 1) by (1, 20) and also takes the
        // joystick away. One held frame gives one push.
        const auto forces = named("force_applyed");
        ASSERT_EQ(forces.size(), 1u) << c.name;
        EXPECT_FLOAT_EQ(forces[0].x, c.force.x) << c.name;
        EXPECT_FLOAT_EQ(forces[0].y, c.force.y) << c.name;
        EXPECT_EQ(indexOf("remove_joystic") >= 0, c.removesJoystick) << c.name;
        EXPECT_EQ(layer->getCamera()->getTarget(), heroBody()) << c.name;
        layer->removeFromParent();
        layer = nullptr;
        worker()->stop();
        // The rope key is still down and would act on the first frame of the next case.
        input()->reset();
    }
}

}  // namespace
