// The match session against a real level world: what the hero does reaches its recorded run straight from
// the level world (no screen in between), and the rules after a point hold for every kind of match.
#include "tests/level/LevelWorldFixture.h"

#include "game/level/Star.h"
#include "protocol/StampData.h"

namespace {

using Type = StampData::StarStamp::Type;

class MatchSessionTest : public LevelWorldTest {
protected:
    void loadMatch() {
        SceneText scene;
        scene.hero(-2.0f, 3.0f)
            .enemy(2.0f, 3.0f)
            .target(-2.0f, 4.0f)
            .target(2.0f, 4.0f)
            .star("star_0_A", -2.0f, 6.0f)
            .star("star_1_A", -3.0f, 6.0f)
            .star("star_0_B", 2.0f, 6.0f)
            .star("star_1_B", 3.0f, 6.0f);
        load(scene);
    }
    const StampData& heroRun() { return *worker()->getHeroStamp(); }
    int activeHeroStars() const {
        int active = 0;
        for (Star* star : layer->getStars()) active += star->getType() == Star::HeroSide && star->isActive();
        return active;
    }
};

TEST_F(MatchSessionTest, TheHerosRopePushAndStarsAreRecordedWithoutAScreen) {
    loadMatch();
    session.start();
    // The first star offered by start().
    ASSERT_EQ(heroRun().getStarStamps().size(), 1u);
    EXPECT_EQ(heroRun().getStarStamps()[0].type, Type::Created);
    EXPECT_EQ(heroRun().getStarStamps()[0].name, named("star_created").at(0).body);

    input()->setKeyStatus(InputFrame::KEY_ROPE, true);
    frames(3);
    input()->setKeyStatus(InputFrame::KEY_PUSH, true);
    input()->setVector({1.0f, 0.0f});
    frames(2);
    input()->setKeyStatus(InputFrame::KEY_ROPE, false);
    frames(2);

    const auto& ropes = heroRun().getRopeStamps();
    ASSERT_EQ(ropes.size(), 2u);
    EXPECT_FALSE(ropes[0].isRelease());
    EXPECT_FLOAT_EQ(ropes[0].target.x, -2.0f);
    EXPECT_FLOAT_EQ(ropes[0].target.y, 4.0f);
    EXPECT_TRUE(ropes[1].isRelease());
    EXPECT_EQ(heroRun().getForceStamps().size(), named("force_applyed").size());
    EXPECT_FALSE(heroRun().getForceStamps().empty());
    EXPECT_EQ(heroRun().getRopeLengthStamps().size(), named("rope_lenth_changed").size());
}

TEST_F(MatchSessionTest, APointOffersTheNextStarOnlyBelowTheWinningScore) {
    struct Case {
        int heroScore;
        bool nextStar;
    };
    for (const Case c : {Case{1, true}, Case{2, true}, Case{3, false}}) {
        SCOPED_TRACE(c.heroScore);
        loadMatch();
        for (Star* star : layer->getStars()) star->setActive(false);
        sent.clear();
        session.heroScored(c.heroScore);
        EXPECT_EQ(activeHeroStars(), c.nextStar ? 1 : 0);
        EXPECT_EQ(named("star_created").size(), c.nextStar ? 1u : 0u);
        // The point is recorded either way, after the star it brings.
        const auto& stars = heroRun().getStarStamps();
        ASSERT_FALSE(stars.empty());
        EXPECT_EQ(stars.back().type, Type::Scored);
        EXPECT_EQ(stars.size(), c.nextStar ? 2u : 1u);
        session.stop();
    }
}

TEST_F(MatchSessionTest, TheEnemysStarAppearsOnlyBeforeItHasWon) {
    for (int enemyScore : {0, 2, 3}) {
        SCOPED_TRACE(enemyScore);
        loadMatch();
        session.enemyStarOffered("star_1_B", enemyScore);
        EXPECT_EQ(layer->getStar("star_1_B")->isActive(), enemyScore < MatchSession::kWinningScore);
    }
}

TEST_F(MatchSessionTest, ANewLevelTakesTheSessionFromTheOldOne) {
    loadMatch();
    GameLayer* old = layer;
    loadMatch();
    EXPECT_EQ(session.getLayer(), layer);
    EXPECT_EQ(old->getEvents(), nullptr);
    EXPECT_EQ(worker()->getGameLayer(), layer);
    // The old level going does not take the new one's racers from the worker.
    old->removeFromParent();
    frames(1);
    EXPECT_EQ(worker()->getGameLayer(), layer);
    EXPECT_EQ(worker()->getHero(), layer->getHero());
}

TEST_F(MatchSessionTest, TheSessionLetsGoOfALevelThatOutlivesIt) {
    auto* own = new MatchSession();
    SceneText scene;
    scene.hero(0.0f, 1.0f).target(0.0f, 2.0f);
    writeLevel(1, scene.json());
    GameLayer* kept = GameLayer::create(1, parent, own);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(own->getLayer(), kept);
    EXPECT_EQ(kept->getInput(), &own->getInput());
    delete own;
    // The level plays on alone: no input, nothing recorded, no crash.
    EXPECT_EQ(kept->getEvents(), nullptr);
    EXPECT_EQ(kept->getInput(), nullptr);
    frames(3);
    kept->removeFromParent();
}

}  // namespace
