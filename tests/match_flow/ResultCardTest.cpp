// The match result card: rings centred on their panel, the gold and rings row clear of the panels, and no
// rating change shown where the match made none.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/GameConfig.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/popups/PopupWinMenuMediator.h"
#include "protocol/UserData.h"

namespace {

class ResultCard : public testing::Test {
protected:
    void SetUp() override {
        dir = freshDirectory("result-card");
        ASSERT_TRUE(useGamePackage(dir));
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        Facade* f = Facade::getInstance();
        f->registerProxy(new SettingsProxy());
        f->registerProxy(new UserDataProxy());
        f->registerProxy(new LevelDataProxy());
    }
    void TearDown() override {
        Facade::destroyInstance();
        engine::Director::getInstance()->end();
    }

    // The cast is not checked for null, so this may be called only after SetUp has registered the
    // proxy.
    UserData* player() const {
        return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()))
            ->getUserData();
    }

    // Opens the card and fills it with a result on level 0.
    PopupWinMenuMediator* show(int winner, int scorePlayer, int scoreEnemy, bool training) {
        // A card from an earlier call is taken out under the same name first, so a test can call
        // show() in a loop. Use the newest pointer and let go of the older ones.
        Facade::getInstance()->removeMediator(PopupWinMenuMediator::NAME());
        auto* card = new PopupWinMenuMediator();
        Facade::getInstance()->registerMediator(card);
        // The content joins the running scene before the result is filled in, so the nodes are
        // read in the state a shown card has.
        engine::Director::getInstance()->getRunningScene()->addChild(card->getContent());
        engine::Dictionary* result = engine::Dictionary::create();
        result->setObject(engine::Integer::create(0), "level");
        result->setObject(engine::Integer::create(winner == 1 ? 95500 : 180000), "time");
        // In the scored cases 1 goes with the player ahead and 2 with the enemy ahead; the time
        // above is also picked from it.
        result->setObject(engine::Integer::create(winner), "winner");
        result->setObject(engine::Integer::create(scorePlayer), "scorePlayer");
        result->setObject(engine::Integer::create(scoreEnemy), "scoreEnemy");
        result->setObject(engine::Bool::create(training), "isTraining");
        card->setLevelWinner(result);
        return card;
    }

    // The result stays null if no node has the name. Some callers assert on that, others
    // dereference straight away and so need the name to exist in the layout.
    static engine::Node* node(PopupWinMenuMediator* card, const std::string& name) {
        engine::Node* found = nullptr;
        card->getContent()->enumerateChildren("//" + name, [&found](engine::Node* n) {
            found = n;
            return true;
        });
        return found;
    }
    // A node's rectangle in its parent's coordinates.
    static engine::Rect frameOf(const engine::Node* n) {
        // The position marks the anchor point, so the anchor's share of the size is taken off to
        // reach the lower left corner: at x 100, width 40 and anchor 0.5, the left edge is 80.
        // Scale and rotation are not counted, and two such rectangles compare properly only when
        // their nodes share a parent.
        const engine::Size size = n->getContentSize();
        return engine::Rect(n->getPositionX() - n->getAnchorPoint().x * size.width,
                            n->getPositionY() - n->getAnchorPoint().y * size.height, size.width, size.height);
    }
    // The comparisons are strict, so rectangles that merely touch do not overlap: spans 0 to 10
    // and 10 to 20 are clear of each other.
    static bool overlap(const engine::Rect& a, const engine::Rect& b) {
        return a.getMinX() < b.getMaxX() && b.getMinX() < a.getMaxX() && a.getMinY() < b.getMaxY() &&
               b.getMinY() < a.getMaxY();
    }

    std::string dir;
};

TEST_F(ResultCard, RingsAreCentredOnTheirPanel) {
    struct Case {
        int score;
        std::vector<float> offsets;  // of the shown rings from the panel's middle
    };
    // Neighbouring rings are 60 apart and the row is balanced about the middle: two rings sit at
    // -30 and 30, three at -60, 0 and 60. Each list has as many offsets as the score.
    const Case cases[] = {{1, {0.0f}}, {2, {-30.0f, 30.0f}}, {3, {-60.0f, 0.0f, 60.0f}}};
    for (const Case& c : cases) {
        PopupWinMenuMediator* card = show(2, c.score, 3, true);
        engine::Node* panel = node(card, "panelPlayer");
        ASSERT_NE(panel, nullptr);
        const float middle = panel->getContentSize().width * 0.5f;
        for (int i = 1; i <= 3; ++i) {
            engine::Node* ring = nullptr;
            // The search starts at the player's panel, not at the whole card, so a ring found here
            // belongs to that panel.
            panel->enumerateChildren("//ring_menu_" + std::to_string(i), [&ring](engine::Node* n) {
                ring = n;
                return true;
            });
            ASSERT_NE(ring, nullptr);
            // With a score of 2, rings 1 and 2 must show and ring 3 must be hidden.
            EXPECT_EQ(ring->isVisible(), i <= c.score) << "score " << c.score << " ring " << i;
            // Hidden rings have no expected offset; without this test, i - 1 would run past the
            // end of the list.
            if (i <= c.score)
                EXPECT_FLOAT_EQ(ring->getPositionX() - middle, c.offsets[i - 1]) << "score " << c.score;
        }
    }
}

TEST_F(ResultCard, TheGoldAndRingsRowAndTheHintStayClearOfThePanels) {
    struct Case {
        int winner, scorePlayer, scoreEnemy;
    };
    // Starts well above 0, so a loss has rating to take and the row is checked on cards of rated
    // matches.
    player()->setRating(500);
    // Both winners are tried with a close score and a wide one, since either may change what the
    // card lays out.
    for (const Case& c : {Case{1, 3, 2}, Case{2, 2, 3}, Case{1, 3, 0}, Case{2, 1, 3}}) {
        PopupWinMenuMediator* card = show(c.winner, c.scorePlayer, c.scoreEnemy, false);
        engine::Node* money = node(card, "panelMoney");
        ASSERT_NE(money, nullptr);
        ASSERT_TRUE(money->isVisible()) << "gold is earned in every case";
        const engine::Rect row = frameOf(money);
        for (const char* name : {"panelPlayer", "panelEnemy"}) {
            EXPECT_FALSE(overlap(row, frameOf(node(card, name))))
                << name << ", winner " << c.winner << " " << c.scorePlayer << "-" << c.scoreEnemy;
        }
        engine::Node* hint = node(card, "tapHint");
        ASSERT_NE(hint, nullptr);
        EXPECT_FALSE(overlap(row, frameOf(hint))) << "winner " << c.winner;
        // Still on the screen.
        EXPECT_GE(frameOf(hint).getMinY(), 0.0f);
    }
}

// The gold and rings row says what the match paid (here, with no level screen, what the rules pay): 10 gold
// a point, 50 for a win, doubled with the double-value flag, and a ring a point while the level's rings are
// not full; an item with nothing to say leaves the row, and a row with nothing leaves the card.
TEST_F(ResultCard, TheGoldAndRingsRowSaysWhatTheMatchPaid) {
    struct Case {
        int winner, scorePlayer, scoreEnemy;
        bool doubled;
        int ringsBefore;
        const char* gold;   // nullptr: no gold item
        const char* rings;  // nullptr: no rings item
    };
    const Case cases[] = {
        {1, 3, 2, false, 0, "80", "3"},  {2, 2, 3, false, 0, "20", "2"},   {1, 3, 1, true, 0, "160", "3"},
        {2, 1, 3, true, 10, "20", "1"},  {1, 3, 0, false, 50, "80", nullptr}, {2, 0, 3, false, 0, nullptr, nullptr},
    };
    player()->setRating(500);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.winner) + ": " + std::to_string(c.scorePlayer) + "-" +
                     std::to_string(c.scoreEnemy) + (c.doubled ? " doubled" : ""));
        player()->setDoubleValue(c.doubled);
        // The card opens after the match paid its rings.
        player()->setRings(0, c.ringsBefore + c.scorePlayer);
        PopupWinMenuMediator* card = show(c.winner, c.scorePlayer, c.scoreEnemy, false);
        auto label = [&](const char* item) -> std::string {
            engine::Node* panel = node(card, item);
            if (!panel || !panel->getParent()) return "<none>";
            auto* text = dynamic_cast<engine::ui::Text*>(panel->getChildByName("goldLabel"));
            return text ? text->getString() : "<no label>";
        };
        EXPECT_EQ(label("winPanel"), c.gold ? c.gold : "<none>");
        EXPECT_EQ(label("scorePanel"), c.rings ? c.rings : "<none>");
        EXPECT_EQ(node(card, "panelMoney")->isVisible(), c.gold || c.rings);
        EXPECT_EQ(card->getShownEarnings().gold, c.gold ? std::stoi(c.gold) : 0);
    }
}

// A click meant for the match that lands as the card opens does not dismiss it unseen; a tap a moment later
// leaves for the main menu.
TEST_F(ResultCard, ATapJustAsTheCardOpensIsNotTakenForLeaving) {
    auto* recorder = new Recorder({"go_to_main_menu"});
    Facade::getInstance()->registerMediator(recorder);
    PopupWinMenuMediator* card = show(1, 3, 1, false);
    engine::Director* director = engine::Director::getInstance();
    auto tap = [director] {
        const engine::Vec2 middle = director->convertToUI({320.0f, 480.0f});
        director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {middle});
        director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {middle});
    };
    director->mainLoop(1.0f / 60.0f);
    tap();
    EXPECT_EQ(recorder->count("go_to_main_menu"), 0);
    for (float t = 0.0f; t < PopupWinMenuMediator::kTapDelay + 0.1f; t += 1.0f / 60.0f) director->mainLoop(1.0f / 60.0f);
    tap();
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
    EXPECT_NE(card->getContent(), nullptr);
}

TEST_F(ResultCard, NoRatingChangeIsShownWhereNoneHappened) {
    // A loss at rating 0 leaves it at 0.
    player()->setRating(0);
    // The enemy's change must still show here, so hiding the player's may not hide both.
    PopupWinMenuMediator* card = show(2, 1, 3, false);
    EXPECT_FALSE(node(card, "ratingPlayer")->isVisible());
    EXPECT_TRUE(node(card, "ratingEnemy")->isVisible());
    // A loss above 0 shows what it cost.
    player()->setRating(48);
    // A new card is built because the earlier one was filled in while the rating was 0.
    card = show(2, 1, 3, false);
    ASSERT_TRUE(node(card, "ratingPlayer")->isVisible());
    // The text carries its sign: this loss takes 2 from 48.
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(node(card, "ratingPlayer"))->getString(), "-2");
    // A training changes no rating: neither card shows one, nor the empty frame it would sit in.
    for (int winner : {1, 2}) {
        // The score stays 1 to 3 for both winners, so the outcome is the one thing that varies
        // between the two cards.
        card = show(winner, 1, 3, true);
        for (const char* name : {"ratingPlayer", "ratingEnemy"}) EXPECT_FALSE(node(card, name)->isVisible()) << name;
        // The frame is looked up as a direct child of its own panel, which tells the two panels'
        // frames of the same name apart.
        for (const char* panel : {"panelPlayer", "panelEnemy"})
            EXPECT_FALSE(node(card, panel)->getChildByName("lvl_back")->isVisible()) << panel << " winner " << winner;
    }
}

}  // namespace
