// The pre-match screen: boost prices read from the layout, the gold reserved while choosing and paid only when
// the match opens, the training run, cancel and the back key, and a late answer after a cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "MenuFixture.h"
#include "engine/base/Values.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"

namespace {

class PreMatch : public MenuFixture {
protected:
    void open(int money, int level = 0) {
        user()->setMoney(money);
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(level), "level");
        Facade::getInstance()->sendNotification("go_to_match", body);
        frames(40);
        taker->notes.clear();
    }
    int price(const SpriteButton& boost) const {
        return Utils::strToInt(dynamic_cast<engine::ui::Text*>(boost.getNode()->getChildByName("goldLabel"))->getString());
    }
    std::string shownGold() const { return curtain()->getGoldLabel()->getString(); }
    bool noted(const std::string& note) const {
        return std::find(taker->notes.begin(), taker->notes.end(), note) != taker->notes.end();
    }
    // True when a bubble that finished appearing shows `text`.
    static bool bubbleShows(const std::string& text) {
        engine::Node* scene = BubbleWidget::getMainScene();
        if (!scene) return false;
        for (engine::Node* node : scene->getChildren()) {
            auto* bubble = dynamic_cast<BubbleWidget*>(node);
            if (bubble && bubble->getBody()->getNumberOfRunningActions() == 0 &&
                bubble->getLabel()->getString() == text)
                return true;
        }
        return false;
    }
    void sendOpenMatch(int level) {
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(level), "level");
        Facade::getInstance()->sendNotification("open_match", body);
    }
};

TEST_F(PreMatch, BoostsAreReservedThenRefusedWhenTheGoldRunsOut) {
    LoadingScreenMediator* screen = curtain();
    open(0);
    const int magnet = price(screen->getMagnetButton());
    const int funnel = price(screen->getFunnelButton());
    const int catapult = price(screen->getCatapultButton());
    ASSERT_GT(magnet, 0);
    ASSERT_GT(funnel, 0);
    ASSERT_GT(catapult, 0);

    // Enough for the magnet and the funnel, not for the catapult on top.
    const int gold = magnet + funnel + catapult - 1;
    open(gold);
    EXPECT_EQ(shownGold(), std::to_string(gold));
    EXPECT_TRUE(screen->getPlayButton().getNode()->isVisible());
    EXPECT_TRUE(screen->getCancelButton().getNode()->isVisible());
    tap(screen->getMagnetButton().getNode());
    EXPECT_TRUE(screen->isMagnetEnabled());
    EXPECT_EQ(shownGold(), std::to_string(gold - magnet));
    EXPECT_FALSE(screen->getMagnetButton().getNode()->getChildByName("goldLabel")->isVisible());
    // A taken boost tapped again changes nothing.
    tap(screen->getMagnetButton().getNode());
    EXPECT_EQ(screen->getReservedGold(), magnet);
    tap(screen->getFunnelButton().getNode());
    EXPECT_EQ(screen->getReservedGold(), magnet + funnel);
    EXPECT_EQ(shownGold(), std::to_string(gold - magnet - funnel));
    EXPECT_FALSE(noted("open_main_menu"));
    // The gold left covers no boost: those not taken are greyed, the taken ones not.
    const auto greyed = [](const SpriteButton& boost) {
        return dynamic_cast<engine::ui::Text*>(boost.getNode()->getChildByName("goldLabel"))->isGray();
    };
    EXPECT_TRUE(greyed(screen->getCatapultButton()));
    EXPECT_FALSE(greyed(screen->getMagnetButton()));
    EXPECT_FALSE(greyed(screen->getFunnelButton()));
    tap(screen->getCatapultButton().getNode());
    frames(20);
    EXPECT_FALSE(screen->isCatapultEnabled());
    // The player stays on the screen, told why.
    EXPECT_FALSE(noted("open_main_menu"));
    EXPECT_TRUE(screen->getPlayButton().getNode()->isVisible());
    EXPECT_TRUE(bubbleShows(TextUtil::getInstance()->makeText("ZRK,popup,need_gold_boost")));
    // Nothing was charged: the gold is paid only when a match opens.
    EXPECT_EQ(user()->getMoney(), gold);

    // Opening the screen again resets the boosts and the reservation, and nothing is greyed.
    open(gold);
    EXPECT_FALSE(greyed(screen->getCatapultButton()));
    EXPECT_FALSE(screen->isMagnetEnabled());
    EXPECT_FALSE(screen->isFunnelEnabled());
    EXPECT_EQ(screen->getReservedGold(), 0);
    EXPECT_TRUE(screen->getMagnetButton().getNode()->getChildByName("goldLabel")->isVisible());
}

TEST_F(PreMatch, TrainingPaysTheReservationWhenTheMatchOpens) {
    LoadingScreenMediator* screen = curtain();
    open(1000);
    const int magnet = price(screen->getMagnetButton());
    tap(screen->getMagnetButton().getNode());
    tap(screen->getLocalCheckBox().getNode());
    ASSERT_FALSE(screen->isOnline());
    tap(screen->getPlayButton().getNode());
    EXPECT_TRUE(noted("open_match:0"));
    EXPECT_TRUE(noted("run_level_scene:0"));
    EXPECT_TRUE(noted("play_game"));
    EXPECT_EQ(user()->getMoney(), 1000 - magnet);
    EXPECT_EQ(screen->getReservedGold(), 0);
    auto* match = dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    ASSERT_NE(match, nullptr);
    EXPECT_FALSE(match->isOnline());
    EXPECT_EQ(screen->getAnimation(), "out");
    // What was chosen goes with the curtain: nothing of it stays over the match.
    for (engine::Node* part : {screen->getCancelButton().getNode(), screen->getBoostPanel(), screen->getRunPanel(),
                               screen->getSearchLabel(), static_cast<engine::Node*>(screen->getGoldLabel())})
        EXPECT_FALSE(part->isVisible()) << part->getName();
    // A second "open_match" finds no search running: nothing is charged twice.
    sendOpenMatch(0);
    EXPECT_EQ(user()->getMoney(), 1000 - magnet);
}

TEST_F(PreMatch, OnlineWithoutLoginSearchesNothing) {
    LoadingScreenMediator* screen = curtain();
    open(0);
    ASSERT_TRUE(screen->isOnline());
    tap(screen->getPlayButton().getNode());
    frames(90);
    EXPECT_FALSE(screen->isSearching());
    EXPECT_FALSE(noted("1101:0"));
    EXPECT_TRUE(screen->getPlayButton().getNode()->isVisible());
}

TEST_F(PreMatch, CancelAndTheBackKeyLeaveAndALateAnswerIsIgnored) {
    LoadingScreenMediator* screen = curtain();
    open(500);
    tap(screen->getMagnetButton().getNode());
    tap(screen->getCancelButton().getNode());
    EXPECT_TRUE(noted("open_main_menu"));
    frames(40);
    EXPECT_FALSE(screen->getCancelButton().getNode()->isVisible());
    EXPECT_FALSE(screen->getBoostPanel()->isVisible());
    EXPECT_FALSE(screen->getRunPanel()->isVisible());
    // The server's answer to a search that was cancelled charges nothing and starts nothing.
    taker->notes.clear();
    sendOpenMatch(0);
    EXPECT_FALSE(noted("run_level_scene:0"));
    EXPECT_EQ(user()->getMoney(), 500);
    EXPECT_NE(menu(), nullptr);

    // The back key leaves only while the cancel button shows.
    auto back = [] {
        Facade::getInstance()->sendNotification("key_press", engine::Integer::create(6));
    };
    taker->notes.clear();
    back();
    EXPECT_FALSE(noted("open_main_menu"));
    open(500);
    back();
    EXPECT_TRUE(noted("open_main_menu"));
}

TEST_F(PreMatch, LeavingAMatchClosesTheCurtainThenShowsTheMenu) {
    LoadingScreenMediator* screen = curtain();
    open(0);
    tap(screen->getLocalCheckBox().getNode());
    tap(screen->getPlayButton().getNode());
    ASSERT_EQ(menu(), nullptr);
    frames(40);
    taker->notes.clear();
    Facade::getInstance()->sendNotification("go_to_main_menu");
    EXPECT_EQ(screen->getAnimation(), "in");
    EXPECT_FALSE(screen->getBoostPanel()->isVisible());
    EXPECT_FALSE(screen->getRunPanel()->isVisible());
    frames(40);  // "in" ends: the menu is rebuilt behind the closed curtain, which opens again
    EXPECT_TRUE(noted("open_main_menu"));
    EXPECT_TRUE(noted("play_sound"));
    EXPECT_NE(menu(), nullptr);
    EXPECT_EQ(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()), nullptr);
    EXPECT_EQ(screen->getAnimation(), "out");
}

}  // namespace
