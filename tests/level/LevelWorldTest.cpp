/*
 * Checks what the game layer builds from a level file and what its per-frame update then does with
 * targets, stars, the hero and the sprites. A test describes a scene with SceneText, has it
 * written to the temporary folder and loaded, then queries the layer or runs director frames.
 * Notifications collect in `sent`, so a test that counts them clears the list just before the step
 * it measures. Frames with a step of 0 run the update without moving any body, which keeps
 * hand-placed positions exact.
 */
#include "LevelWorldFixture.h"

#include "engine/scene/Sprite.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"

namespace {

TEST_F(LevelWorldTest, TheLevelNumberNamesTheFileWithoutASeparator) {
    SceneText scene;
    scene.hero(0.0f, 1.0f);
    writeLevel(12, scene.json());
    // The layer is stored in the fixture's field so that TearDown removes it even when an
    // assertion ends the test early.
    layer = GameLayer::create(12, parent);
    ASSERT_NE(layer, nullptr);
    EXPECT_NE(layer->getWorld(), nullptr);
    EXPECT_NE(layer->getHero(), nullptr);
    // Level 1 has no file: the layer exists, without a world or racers.
    GameLayer* empty = GameLayer::create(1, parent);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getWorld(), nullptr);
    EXPECT_EQ(empty->getHero(), nullptr);
    // The update has to cope with a layer that has no world, so a few frames run on the empty one.
    frames(2);
    // This second layer is not held in `layer`, so TearDown would not take it off the parent.
    empty->removeFromParent();
}

TEST_F(LevelWorldTest, AScenThatDoesNotParseLeavesTheLayerWithoutAWorld) {
    // The text breaks off in the middle of a value, so the parser fails although the file itself
    // is found.
    writeLevel(3, "{\"body\": [ {\"name\": ");
    layer = GameLayer::create(3, parent);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->getWorld(), nullptr);
    frames(2);
}

TEST_F(LevelWorldTest, TheClosestActiveTargetInReachIsChosenAndTheFirstWinsTies) {
    // Targets 0..4 around the origin; the racer position and the excluded target vary.
    SceneText scene;
    scene.hero(0.0f, 5.0f)
        .target(1.0f, 0.0f)          // 0
        .target(-1.0f, 0.0f)         // 1: as far as 0
        .target(0.0f, 1.9f)          // 2
        .target(0.0f, -0.5f, false)  // 3: closest, but disabled
        .target(2.0f, 6.0f);         // 4: 2 m from (0, 6)
    load(scene);
    const auto& t = layer->getTargets();
    ASSERT_EQ(t.size(), 5u);
    struct Case {
        const char* name;
        b2Vec2 position;
        int exclude;   // -1: none
        int expected;  // -1: null
    };
    // From the origin, targets 0 and 1 are both 1 m away and target 2 is 1.9 m away, so excluding
    // 0 gives 1. From (2.5, 0) target 0 is 1.5 m away and the others are beyond 2 m or disabled,
    // so the excluded one is returned after all. From (4, -3) even target 0 is about 4.2 m away,
    // which leaves null.
    const Case cases[] = {
        {"tie goes to the earlier", {0.0f, 0.0f}, -1, 0},
        {"excluded switches to the other of the tie", {0.0f, 0.0f}, 0, 1},
        {"the exclusion is used when nothing else is in reach", {2.5f, 0.0f}, 0, 0},
        {"excluded out of reach gives nothing", {4.0f, -3.0f}, 0, -1},
        {"exactly 2 m is in reach", {0.0f, 6.0f}, -1, 4},
        {"2.0001 m is not", {-0.0001f, 6.0f}, -1, -1},
        {"the other one at 1.9 m wins over the excluded at 1 m", {0.0f, 0.0f}, -1, 0},
    };
    for (const auto& c : cases) {
        Target* exclude = c.exclude < 0 ? nullptr : t[c.exclude];
        Target* got = layer->getClosestTarget(c.position, exclude);
        Target* want = c.expected < 0 ? nullptr : t[c.expected];
        EXPECT_EQ(got, want) << c.name;
    }
    // Only target 2 and the excluded target 0 in reach: the other one is taken although farther.
    EXPECT_EQ(layer->getClosestTarget(b2Vec2(0.9f, 0.9f), t[0]), t[2]);
}

// Each side is counted from 0 on its own. Index 2 is absent on the A side, so star_3_A is never
// loaded, while the B side still gets all three of its stars. A-side stars come first in the list.
TEST_F(LevelWorldTest, StarsLoadInIndexOrderUntilTheFirstGapAndTakeTheirSide) {
    SceneText scene;
    scene.hero(0.0f, 1.0f)
        .star("star_0_A", -1.0f, 2.0f)
        .star("star_1_A", -1.0f, 3.0f)
        .star("star_3_A", -1.0f, 4.0f)
        .star("star_0_B", 1.0f, 2.0f)
        .star("star_1_B", 1.0f, 3.0f)
        .star("star_2_B", 1.0f, 4.0f);
    load(scene);
    std::vector<std::string> ids;
    for (Star* star : layer->getStars()) ids.push_back(star->getId());
    EXPECT_EQ(ids, (std::vector<std::string>{"star_0_A", "star_1_A", "star_0_B", "star_1_B", "star_2_B"}));
    for (Star* star : layer->getStars()) {
        EXPECT_EQ(star->getType(), star->getId().back() == 'A' ? Star::HeroSide : Star::EnemySide);
        EXPECT_FALSE(star->isActive());
        RUBEImageInfo* info = layer->getInfoByName(star->getId());
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->sprite->isVisible());
    }
    // Only a star that can still be collected is drawn.
    layer->createStar("star_1_B");
    EXPECT_TRUE(layer->getStar("star_1_B")->isActive());
    EXPECT_TRUE(layer->getInfoByName("star_1_B")->sprite->isVisible());
    layer->removeStar("star_1_B");
    EXPECT_FALSE(layer->getStar("star_1_B")->isActive());
    EXPECT_FALSE(layer->getInfoByName("star_1_B")->sprite->isVisible());
    EXPECT_EQ(layer->getInfoByName("star_1_B")->sprite->getTag(), 0);
    // A contact delivers fixtures, so a star must also be found from its fixture and be the same
    // object as the one found by name.
    EXPECT_EQ(layer->getStarByFixture(layer->getFixtureByName("star_0_B")), layer->getStar("star_0_B"));
}

// The A suffix is decisive even when a B follows it: star_A_B belongs to the hero's side although
// its name ends in B.
TEST_F(LevelWorldTest, StarTypeComesFromTheSuffixesInTheName) {
    SceneText scene;
    scene.hero(0.0f, 1.0f).sensor("star_x", 0.0f, 2.0f, 0.2f).sensor("star_A_B", 0.0f, 3.0f, 0.2f);
    load(scene);
    struct Case {
        const char* name;
        int type;
    };
    for (const Case& c : {Case{"star_x", Star::Neither}, Case{"star_A_B", Star::HeroSide}}) {
        // These names lack the index that level loading looks for, so the stars are created
        // directly from their sensors.
        Star* star = Star::create(layer->getScene(), layer, c.name);
        ASSERT_NE(star, nullptr) << c.name;
        EXPECT_EQ(star->getType(), c.type) << c.name;
    }
    // A name with no sensor in the scene gives null instead of a star without a fixture.
    EXPECT_EQ(Star::create(layer->getScene(), layer, "star_missing"), nullptr);
}

TEST_F(LevelWorldTest, ARandomStarIsAlwaysANewHeroSideStar) {
    SceneText scene;
    scene.hero(0.0f, 1.0f)
        .star("star_0_A", -1.0f, 2.0f)
        .star("star_1_A", -1.0f, 3.0f)
        .star("star_0_B", 1.0f, 2.0f)
        .star("star_1_B", 1.0f, 3.0f);
    load(scene);
    Star* previous = nullptr;
    // With two stars on the hero's side, never repeating the previous one means that they
    // alternate. Twenty draws make it very unlikely that a purely random choice would pass.
    for (int i = 0; i < 20; ++i) {
        sent.clear();
        layer->createRandomStar();
        Star* current = layer->getCurrentStar();
        ASSERT_NE(current, nullptr);
        EXPECT_EQ(current->getType(), Star::HeroSide);
        EXPECT_NE(current, previous);
        EXPECT_TRUE(current->isActive());
        int active = 0;
        for (Star* star : layer->getStars()) active += star->isActive() ? 1 : 0;
        // Offering a new star also withdraws the one before it, since nothing in this loop grabs
        // or removes a star.
        EXPECT_EQ(active, 1);
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].name, "star_created");
        EXPECT_EQ(sent[0].body, current->getId());
        EXPECT_EQ(sent[1].name, "update_star_hint");
        // The hint points at the star in the parent's coordinates: x = 320 + 100 × x, y = 100 × y.
        const b2Vec2 p = current->getFixture()->GetBody()->GetPosition();
        // A star at (-1, 2) gives the hint (220, 200).
        EXPECT_FLOAT_EQ(sent[1].x, 320.0f + 100.0f * p.x);
        EXPECT_FLOAT_EQ(sent[1].y, 100.0f * p.y);
        previous = current;
    }
}

// With a single star no draw could differ from the one before. The call then leaves the current
// star null and sends nothing.
TEST_F(LevelWorldTest, FewerThanTwoStarsOfferNone) {
    SceneText scene;
    scene.hero(0.0f, 1.0f).star("star_0_A", -1.0f, 2.0f);
    load(scene);
    layer->createRandomStar();
    EXPECT_EQ(layer->getCurrentStar(), nullptr);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LevelWorldTest, TheHeroIsResetOnlyWhenMoreThan200PointsOutsideTheParent) {
    // The layer puts x = 0 at the parent's middle (320) and 1 m at 100 points.
    SceneText scene;
    scene.hero(0.0f, 4.0f);
    load(scene);
    // The area is the 640 × 960 parent grown by 200 points on each side: 640 + 400 = 1040 wide and
    // 960 + 400 = 1360 high.
    EXPECT_EQ(layer->getPlayArea().origin, engine::Vec2(-200.0f, -200.0f));
    EXPECT_EQ(layer->getPlayArea().size, engine::Size(1040.0f, 1360.0f));
    struct Case {
        const char* name;
        float x, y;  // metres
        bool reset;
    };
    // The right limit is 840 points: x = 5.1 lands at 320 + 510 = 830 and stays, x = 5.3 lands at
    // 850 and is reset. The top limit is 1160, between 11.5 m and 11.7 m.
    const Case cases[] = {
        {"on screen at parent x = 500", 1.8f, 4.0f, false},
        {"past the right edge but within the margin", 5.1f, 4.0f, false},
        {"beyond the right margin", 5.3f, 4.0f, true},
        {"beyond the left margin", -5.3f, 4.0f, true},
        {"below the bottom within the margin", 0.0f, -1.9f, false},
        {"more than 200 points below the bottom", 0.0f, -2.1f, true},
        {"above the top within the margin", 0.0f, 11.5f, false},
        {"beyond the top margin", 0.0f, 11.7f, true},
    };
    for (const auto& c : cases) {
        placeHero(c.x, c.y);
        sent.clear();
        // A zero step keeps gravity from moving the hero, so the check sees exactly the position
        // placed above.
        frames(1, 0.0f);
        const bool wasReset = indexOf("hero_resetted") >= 0;
        EXPECT_EQ(wasReset, c.reset) << c.name;
        if (wasReset) {
            EXPECT_FLOAT_EQ(heroBody()->GetPosition().x, 0.0f) << c.name;
            EXPECT_FLOAT_EQ(heroBody()->GetPosition().y, 4.0f) << c.name;
        }
    }
}

TEST_F(LevelWorldTest, SpritesFollowTheirBodiesAndClearDropsTheLevel) {
    SceneText scene;
    scene.hero(1.0f, 2.0f).target(-1.0f, 3.0f).star("star_0_A", 0.5f, 0.5f).star("star_1_A", 0.5f, 1.5f);
    scene.freeImage("planet");
    load(scene);
    placeHero(1.5f, 2.5f);
    // placeHero sets the angle to 0, so the rotation needs a second transform.
    withWorld([&] { heroBody()->SetTransform(b2Vec2(1.5f, 2.5f), 0.5f); });
    frames(1, 0.0f);
    RUBEImageInfo* skin = layer->getInfoByName("headBody");
    ASSERT_NE(skin, nullptr);
    EXPECT_FLOAT_EQ(skin->sprite->getPositionX(), 1.5f);
    EXPECT_FLOAT_EQ(skin->sprite->getPositionY(), 2.5f);
    // The body's angle is in radians and counts anticlockwise, the sprite's is in degrees and
    // counts clockwise: 0.5 becomes about -28.65.
    EXPECT_NEAR(skin->sprite->getRotation(), -0.5f * 57.29578f, 1e-3f);
    // The carried-star image stays upright.
    EXPECT_FLOAT_EQ(layer->getInfoByName("head")->sprite->getRotation(), 0.0f);
    EXPECT_EQ(layer->getAllInfoByName("target").size(), 1u);
    ASSERT_NE(layer->getInfoByName("planet"), nullptr);
    // A free image belongs to no body, so code that walks the image infos must expect a null body.
    EXPECT_EQ(layer->getInfoByName("planet")->body, nullptr);

    layer->clear();
    EXPECT_EQ(layer->getWorld(), nullptr);
    EXPECT_EQ(layer->getHero(), nullptr);
    EXPECT_TRUE(layer->getStars().empty());
    EXPECT_TRUE(layer->getTargets().empty());
    EXPECT_EQ(layer->getInfoByName("headBody"), nullptr);
    frames(1);

    // Loading again holds the new level's objects only.
    SceneText second;
    second.hero(0.0f, 1.0f).target(0.0f, 2.0f).target(1.0f, 2.0f);
    writeLevel(1, second.json());
    // The same layer reads level 1 again from the rewritten file. A target left over from the
    // first load would make the count 3 instead of 2.
    layer->loadWorld();
    EXPECT_EQ(layer->getTargets().size(), 2u);
    EXPECT_TRUE(layer->getStars().empty());
    EXPECT_EQ(layer->getAllInfoByName("target").size(), 2u);
}

}  // namespace
