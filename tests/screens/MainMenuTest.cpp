// The main menu: page lighting by rating and rings, the first selection, the nearest star, and what each
// button sends.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "MenuFixture.h"
#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "engine/ui/ListView.h"
#include "engine/event/EventTouch.h"
#include "engine/event/EventDispatcher.h"
#include "engine/scene/Node.h"
#include "engine/ui/Text.h"
#include "game/core/Command.h"
#include "game/core/Facade.h"
#include "game/level/PanZoomLayer.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/AppServiceWrapper.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"

namespace {

using MainMenu = MenuFixture;

std::string countOf(engine::Node* box, const char* back) {
    auto* label = box ? dynamic_cast<engine::ui::Text*>(box->getChildByName(back)->getChildByName("count")) : nullptr;
    return label ? label->getString() : "<none>";
}

TEST(MainMenuRules, LevelStateFollowsRatingAndRings) {
    struct Row {
        int level, rating, rings;
        bool constellation;
        int state;
    };
    const Row rows[] = {
        {0, 0, 0, true, 0},      {0, 0, 4, true, 0},      {0, 0, 5, true, 1},     {0, 0, 7, true, 1},
        {0, 0, 49, true, 4},     {0, 0, 50, true, -1},    {0, 0, 500, true, -1},  {1, 399, 100, true, -2},
        {1, 400, 0, true, 0},    {1, 400, 100, true, -1}, {2, 800, 89, true, 7},  {2, 5000, 90, true, -1},
        {0, 0, 0, false, -2},    {3, 5000, 0, false, -2}, {13, 9999, 0, true, -2}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "level " << row.level << " rating " << row.rating << " rings "
                                        << row.rings);
        EXPECT_EQ(MainMenuMediator::levelState(row.level, row.rating, row.rings, row.constellation), row.state);
    }
}

TEST(MainMenuRules, FirstSelectionIsTheHighestOpenLevelButNeverTheLastPage) {
    const int rows[][3] = {{0, 4, 0},   {399, 4, 0},   {400, 4, 1},  {500, 4, 1},  {900, 4, 2},
                           {5000, 4, 2}, {5000, 13, 11}, {5000, 1, 0}, {1100, 13, 3}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "rating " << row[0] << ", " << row[1] << " pages");
        EXPECT_EQ(MainMenuMediator::firstSelection(row[0], row[1]), row[2]);
    }
}

TEST(MainMenuRules, NearestStarWithinReachEarlierOnATie) {
    engine::Node* zodiac = engine::Node::create();
    const engine::Vec2 stars[] = {{0, 0}, {40, 0}, {200, 200}};
    for (int i = 0; i < 3; ++i) {
        engine::Node* star = engine::Node::create();
        star->setName("star_" + std::to_string(i));
        star->setPosition(stars[i]);
        zodiac->addChild(star);
    }
    struct Row {
        engine::Vec2 point;
        int index;  // -1: none in reach
    };
    const Row rows[] = {{{0, 0}, 0},   {{20, 0}, 0},    {{21, 0}, 1},     {{0, 37}, 0},
                        {{0, 38}, -1}, {{-38, 0}, -1},  {{237, 200}, 2},  {{238, 200}, -1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.point.x << "," << row.point.y);
        int index = 99;
        engine::Node* found = MainMenuMediator::getNearestStar(zodiac, row.point, index);
        if (row.index < 0) {
            EXPECT_EQ(found, nullptr);
            EXPECT_EQ(index, 99);
        } else {
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(index, row.index);
            EXPECT_EQ(found->getName(), "star_" + std::to_string(row.index));
        }
    }
    engine::AutoreleasePool::shared().drain();
}

TEST_F(MainMenu, FirstStartSelectsLevelZeroWithThePlayButton) {
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);
    EXPECT_FALSE(menu()->getLeftArrow().isEnabled());
    EXPECT_TRUE(menu()->getRightArrow().isEnabled());
    EXPECT_TRUE(menu()->getPlayButton().getNode()->isVisible());
    EXPECT_TRUE(menu()->getRingsBox()->isVisible());
    EXPECT_FALSE(menu()->getRatingsBox()->isVisible());
    EXPECT_EQ(menu()->getLevelNameLabel()->getString(), "Lyra");
    // One page per entry of the rating table, each a level's constellation: no placeholder is left.
    EXPECT_EQ(menu()->getPageCount(), 13);
    for (int page = 0; page < menu()->getPageCount(); ++page) EXPECT_NE(menu()->getPageLayer(page), nullptr) << page;
}

TEST_F(MainMenu, PagesAreLitByTheRingsWonOnThem) {
    // 7 rings on level 0: star_1 is current, stars 2..4 dark with their lines, one second later the page
    // zooms onto star_1.
    rebuildMenu(0, {{0, 7}});
    EXPECT_EQ(menu()->getPageValue(0), 1);
    for (int k = 0; k <= 1; ++k) EXPECT_FALSE(isDark(0, k)) << k;
    for (int k = 2; k <= 4; ++k) {
        EXPECT_TRUE(isDark(0, k)) << k;
        EXPECT_FALSE(stickShown(0, k)) << k;
    }
    EXPECT_TRUE(stickShown(0, 1));
    EXPECT_EQ(countOf(menu()->getRingsBox(), "ringsBack"), "7 / 50");
    PanZoomLayer* page = menu()->getPageLayer(0);
    frames(100);
    EXPECT_FLOAT_EQ(page->getScale(), MainMenuMediator::kZoomScale);
    const engine::Vec2 onScreen = page->convertToWorldSpace(star(0, 1)->getPosition());
    const engine::Vec2 middle = page->getParent()->convertToWorldSpace(
        engine::Vec2{page->getContentSize().width * 0.5f, page->getContentSize().height * 0.5f});
    EXPECT_NEAR(onScreen.x, middle.x, 1.0f);
    EXPECT_NEAR(onScreen.y, middle.y, 1.0f);

    // 50 rings: complete; the finished picture instead of stars and lines, no rings box, taps do nothing.
    rebuildMenu(0, {{0, 50}});
    EXPECT_EQ(menu()->getPageValue(0), MainMenuMediator::kComplete);
    engine::Node* zodiac = menu()->getPageLayer(0)->getChildByName("zodiac");
    EXPECT_TRUE(zodiac->getChildByName("zodiac")->isVisible());
    for (int k = 0; k <= 4; ++k) EXPECT_FALSE(star(0, k)->isVisible()) << k;
    EXPECT_FALSE(menu()->getRingsBox()->isVisible());
    EXPECT_FALSE(menu()->getRatingsBox()->isVisible());
    tap(star(0, 2));
    frames(60);
    EXPECT_FLOAT_EQ(menu()->getPageLayer(0)->getScale(), 1.0f);

    // A locked level: all dark, no lines, no play button, its entry rating in the ratings box.
    rebuildMenu(0, {{0, 0}});
    menu()->selectLevel(1);
    EXPECT_EQ(menu()->getPageValue(1), MainMenuMediator::kLocked);
    for (int k = 0; k <= 4; ++k) {
        EXPECT_TRUE(isDark(1, k)) << k;
        EXPECT_FALSE(stickShown(1, k)) << k;
    }
    EXPECT_FALSE(menu()->getPlayButton().getNode()->isVisible());
    EXPECT_TRUE(menu()->getRatingsBox()->isVisible());
    EXPECT_EQ(countOf(menu()->getRatingsBox(), "ratingsBack"), "400+");
}

TEST_F(MainMenu, AFirstMenuOpensOnTheHighestPlayableLevelTheRatingOpens) {
    for (const auto& [rating, level] : {std::pair{0, 0}, {399, 0}, {400, 1}, {900, 2}, {1100, 3}, {5000, 11}}) {
        SCOPED_TRACE(rating);
        MainMenuMediator::_currentLevel = -1;
        rebuildMenu(rating);
        EXPECT_EQ(MainMenuMediator::_currentLevel, level);
        EXPECT_TRUE(menu()->getPlayButton().getNode()->isVisible());
    }
}

TEST_F(MainMenu, SelectionIsClampedAndRemembered) {
    rebuildMenu(500);
    menu()->selectLevel(-3);
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);
    EXPECT_FALSE(menu()->getLeftArrow().isEnabled());
    menu()->selectLevel(menu()->getPageCount() + 4);
    EXPECT_EQ(MainMenuMediator::_currentLevel, menu()->getPageCount() - 1);
    EXPECT_FALSE(menu()->getRightArrow().isEnabled());
    // A level the rating does not open offers nothing to play.
    EXPECT_FALSE(menu()->getPlayButton().getNode()->isVisible());
    menu()->selectLevel(1);
    rebuildMenu(500);
    EXPECT_EQ(MainMenuMediator::_currentLevel, 1);
    EXPECT_EQ(menu()->getLevelNameLabel()->getString(), "Cygnus");
}

TEST_F(MainMenu, StarTapsZoomThenAskForTheMatchOnlyWhenConnectedAndUnlocked) {
    rebuildMenu(0);
    frames(100);  // the page zooms onto star_0 by itself
    PanZoomLayer* page = menu()->getPageLayer(0);
    ASSERT_FLOAT_EQ(page->getScale(), MainMenuMediator::kZoomScale);
    // Offline: a tap on a star at full zoom shows the need-connection bubble instead of a match.
    tap(star(0, 0));
    EXPECT_TRUE(taker->notes.empty() || taker->notes.back().rfind("go_to_match", 0) != 0);
    // Locked buttons (a popup animating): the tap zooms onto the star again instead.
    Facade::getInstance()->sendNotification("lock_main_menu_buttons");
    tap(star(0, 1));
    frames(60);
    EXPECT_FLOAT_EQ(page->getScale(), MainMenuMediator::kZoomScale);
    for (const std::string& note : taker->notes) EXPECT_NE(note.rfind("go_to_match", 0), 0u) << note;
    // A tap away from every star zooms the page back out.
    const engine::Vec2 far = star(0, 1)->getPosition() + engine::Vec2{0, 60};
    menu()->onPageTap(dynamic_cast<engine::ui::Widget*>(page->getParent()), page, far);
    frames(60);
    EXPECT_FLOAT_EQ(page->getScale(), 1.0f);
}

TEST_F(MainMenu, ButtonsSendTheirNotifications) {
    struct Row {
        const char* what;
        std::function<engine::Node*()> node;
        std::vector<std::string> notes;
    };
    MainMenuMediator* m = menu();
    engine::Node* bottom = m->getContent()->getChildByName("panelBack")->getChildByName("bottomPanel");
    const Row rows[] = {
        {"settings", [&] { return bottom->getChildByName("settingsButton"); }, {"run_popup_menu:4"}},
        {"ratings", [&] { return bottom->getChildByName("ratingsButton"); },
         {"run_popup_menu:3", "update_rating_data:-1"}},
        {"inventory", [&] { return bottom->getChildByName("inventoryButton"); }, {"run_popup_menu:1"}},
        {"top", [&] { return m->getTopButton().getNode(); }, {"run_popup_menu:3", "update_rating_data:0"}},
        {"name", [&] { return static_cast<engine::Node*>(m->getNameLabel()); }, {"run_popup_menu:4"}},
        // Offline: the home button closes the popups and shows the bubble; play asks the curtain anyway.
        {"home", [&] { return m->getHomeButton().getNode(); }, {"close_all_popup_menu"}},
        {"play", [&] { return m->getPlayButton().getNode(); }, {"go_to_match:0"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        taker->notes.clear();
        tap(row.node());
        std::vector<std::string> seen;
        for (const std::string& note : taker->notes)
            if (note.rfind("play_sound", 0) != 0 && note.rfind("open_main_menu", 0) != 0) seen.push_back(note);
        EXPECT_EQ(seen, row.notes);
        Facade::getInstance()->sendNotification("open_main_menu");
        frames(60);
    }

    // While a popup animates, nothing reacts.
    Facade::getInstance()->sendNotification("lock_main_menu_buttons");
    taker->notes.clear();
    tap(bottom->getChildByName("settingsButton"));
    tap(m->getRightArrow().getNode());
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);
    for (const std::string& note : taker->notes) EXPECT_EQ(note.rfind("run_popup_menu", 0), std::string::npos);
    Facade::getInstance()->sendNotification("unlock_main_menu_buttons");

    // The arrows drop the opponent held for the old level.
    auto* levels = dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    levels->setEnemyStampData(StampData::create());
    tap(m->getRightArrow().getNode());
    EXPECT_EQ(MainMenuMediator::_currentLevel, 1);
    EXPECT_EQ(levels->getEnemyStampData(), nullptr);
}

TEST_F(MainMenu, ADragAcrossThePagesTurnsThemAndATapStillZooms) {
    rebuildMenu(500);
    menu()->selectLevel(0);
    frames(120);
    engine::ui::ListView* list = menu()->getLevelList();
    const engine::Size size = list->getContentSize();
    const engine::Vec2 middle = list->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f});
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    auto drag = [&](float dx) {
        auto at = [&](float x) { return engine::Director::getInstance()->convertToUI(middle + engine::Vec2{x, 0}); };
        events->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {at(0)});
        for (int i = 1; i <= 10; ++i) {
            events->dispatchTouches(engine::EventTouch::EventCode::Moved, {0}, {at(dx * i / 10.0f)});
            frames(1);
        }
        events->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {at(dx)});
        frames(90);
    };
    auto pageInView = [&] {
        // The page whose middle is nearest the list's middle.
        int best = -1;
        float nearest = 1e9f;
        for (int page = 0; page < menu()->getPageCount(); ++page) {
            engine::Node* item = list->getItem(static_cast<size_t>(page));
            const engine::Vec2 centre = item->convertToWorldSpace(
                engine::Vec2{item->getContentSize().width * 0.5f, item->getContentSize().height * 0.5f});
            if (std::abs(centre.x - middle.x) < nearest) nearest = std::abs(centre.x - middle.x), best = page;
        }
        return nearest < 1.0f ? best : -1;
    };
    struct Row {
        float dx;
        int level;  // selected and in view afterwards
    };
    // Leftwards to the next page, rightwards back; too short a drag and a drag past the first page stay.
    const Row rows[] = {{-200, 1}, {-150, 2}, {200, 1}, {40, 1}, {-40, 1}, {300, 0}, {300, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "drag " << row.dx);
        taker->notes.clear();
        drag(row.dx);
        EXPECT_EQ(MainMenuMediator::_currentLevel, row.level);
        EXPECT_EQ(pageInView(), row.level);
        // A drag is no tap: no star zoom, no match.
        for (const std::string& note : taker->notes) EXPECT_NE(note.rfind("go_to_match", 0), 0u) << note;
    }
    // A tap on a star still zooms onto it.
    PanZoomLayer* page = menu()->getPageLayer(0);
    page->stopAllActions();
    page->setScale(1.0f);
    tap(star(0, 2));
    frames(60);
    EXPECT_FLOAT_EQ(page->getScale(), MainMenuMediator::kZoomScale);
    // While a popup slides the drag turns nothing.
    Facade::getInstance()->sendNotification("lock_main_menu_buttons");
    drag(-200);
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);
    EXPECT_EQ(pageInView(), 0);
}

TEST_F(MainMenu, ProfileAndNameUpdatesReachTheTopBar) {
    user()->setMoney(321);
    user()->setRating(456);
    Facade::getInstance()->sendNotification("updated_user_data");
    EXPECT_EQ(menu()->getGoldLabel()->getString(), "321");
    EXPECT_EQ(menu()->getRatingLabel()->getString(), "456");
    Facade::getInstance()->sendNotification("update_name", engine::String::create("Vega"));
    EXPECT_EQ(menu()->getNameLabel()->getString(), "Vega");
    EXPECT_EQ(menu()->getGoldLabel()->getString(), "321");
}

// Stands in for the login-failure command: a refused login is not retried, so every "login_user" counted
// below is the menu's own.
class NoLoginRetry : public Command {
public:
    void execute(Notification*) override {}
};

// Delivers what the network has answered without letting match time pass (frames of length 0) until no login
// is under way, for at most five seconds of real time.
void settleLogin() {
    for (int i = 0; i < 5000 && AppServiceWrapper::getInstance()->isOnLogin(); ++i) {
        engine::Director::getInstance()->mainLoop(0.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

TEST_F(MainMenu, OfflineTheMenuAsksForALoginEveryFifteenSeconds) {
    Facade::getInstance()->registerCommand(new NoLoginRetry(), "login_fail");
    settleLogin();
    rebuildMenu(0);
    taker->notes.clear();
    auto logins = [&] {
        int n = 0;
        for (const std::string& note : taker->notes) n += note == "login_user";
        return n;
    };
    frames(60 * 4);
    EXPECT_EQ(logins(), 0);
    frames(60 * 2);
    EXPECT_EQ(logins(), 1);
    settleLogin();
    frames(60 * 15);
    EXPECT_EQ(logins(), 2);
}

}  // namespace
