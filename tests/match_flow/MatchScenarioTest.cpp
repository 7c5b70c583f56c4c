// The road of a match, headless, as a player's finger takes it: first start and the game tutorial, the main
// menu, a level chosen with the arrows, a double tap on its star, the pre-match screen with its boosts, the
// search, the server's opponent, the match played by the autopilot through the input state, the run sent to a
// real pendula-server on loopback, the result popup, the curtain and the main menu with the new gold, rating
// and rings; and the same road in training.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "GameRoad.h"
#include "engine/base/Values.h"
#include "engine/event/EventTouch.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/level/Autopilot.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/PanZoomLayer.h"
#include "game/level/TutorialHero.h"
#include "game/level/TutorialLayer.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/FacebookProxy.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupLeaveMatchMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"
#include "game/util/Utils.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"
#include "game/screens/tutorial/TutorialMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "server/pipeline/RunText.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

class MatchScenario : public GameRoad {
protected:
    // The first start's two tutorials, as a player's finger takes them: the game tutorial (held whenever it
    // asks for a touch, lifted when it asks to let go) to the finish, then the curtain opens the main menu
    // with the tour, tapped through to its end, which marks the tutorial seen.
    void finishGameTutorial() {
        const engine::Vec2 middle{320.0f, 480.0f};
        engine::Vec2 finger = middle;
        bool down = false;
        ASSERT_TRUE(frames(
            60 * 60,
            [&] {
                auto* level = dynamic_cast<TutorialLevelMediator*>(
                    Facade::getInstance()->retrieveMediator(TutorialLevelMediator::NAME()));
                if (!level || menu()) return true;
                const TutorialLevelMediator::Task task = level->getCurrentTask();
                const bool hold =
                    task != TutorialLevelMediator::LetGo && task != TutorialLevelMediator::FlyToTarget;
                if (hold && !down) touchAt(static_cast<int>(engine::EventTouch::EventCode::Began), finger = middle);
                if (task == TutorialLevelMediator::LetGo && down)
                    touchAt(static_cast<int>(engine::EventTouch::EventCode::Ended), finger);
                down = hold || (down && task == TutorialLevelMediator::FlyToTarget);
                // Hanging from the second anchor: swipes along the swing pump it up to the star and the ring.
                if (down && task >= TutorialLevelMediator::TouchAgain && !level->isFinished()) {
                    const float vx = level->getTutorialLayer()->getHero()->getBody()->GetLinearVelocity().x;
                    finger.x += vx < 0.0f ? -6.0f : 6.0f;
                    touchAt(static_cast<int>(engine::EventTouch::EventCode::Moved), finger);
                }
                return false;
            },
            false))
            << "the game tutorial did not end";
        if (down) touchAt(static_cast<int>(engine::EventTouch::EventCode::Ended), finger);
        ASSERT_TRUE(frames(600, [&] { return Facade::getInstance()->retrieveMediator(TutorialMenuMediator::NAME()); }))
            << "no menu tour after the game tutorial";
        for (int taps = 0; taps < 30 && Facade::getInstance()->retrieveMediator(TutorialMenuMediator::NAME()); ++taps) {
            tapAt(middle);
            wait(15);
        }
        ASSERT_EQ(Facade::getInstance()->retrieveMediator(TutorialMenuMediator::NAME()), nullptr);
        ASSERT_NE(settings(), nullptr);
        EXPECT_TRUE(settings()->isTutorialSeen());
        ASSERT_TRUE(frames(600, [&] { return menu() && curtain()->getAnimation() == "out" && curtainSettled(); }))
            << "the curtain did not open on the main menu";
    }

    // The star `index` of page `page` (borrowed).
    engine::Node* star(int page, int index) const {
        PanZoomLayer* layer = menu()->getPageLayer(page);
        engine::Node* zodiac = layer ? layer->getChildByName("zodiac") : nullptr;
        return zodiac ? zodiac->getChildByName("star_" + std::to_string(index)) : nullptr;
    }

    // Two taps on a star of the selected page: the first zooms onto it, the second (at full zoom) asks for
    // the match.
    void doubleTapStar(int index) {
        const int page = MainMenuMediator::_currentLevel;
        tap(star(page, index));
        PanZoomLayer* layer = menu()->getPageLayer(page);
        ASSERT_TRUE(frames(120, [&] { return layer->getScale() == MainMenuMediator::kZoomScale && !layer->isHolding(); }))
            << "the first tap did not zoom onto the star";
        tap(star(page, index));
    }

    // Waits for the pre-match screen to stand closed over the menu with its boosts.
    void waitForPreMatch() {
        ASSERT_TRUE(frames(120, [&] { return curtain()->getAnimation() == "in" && curtainSettled(); }));
        ASSERT_TRUE(curtain()->getBoostPanel()->isVisible());
        ASSERT_TRUE(curtain()->getPlayButton().getNode()->isVisible());
    }

    // Plays the open match with the autopilot until it closes.
    void playMatch() {
        ASSERT_NE(level(), nullptr);
        LevelMediator* match = level();
        Autopilot pilot(match->getGameLayer());
        ASSERT_TRUE(frames(
            60 * 170,
            [&] {
                pilot.update(kFrame);
                return match->isFinished();
            },
            false))
            << "the match did not end; score " << match->getPlayerScore() << "-" << match->getEnemyScore();
    }

    // Taps the result popup and waits for the curtain to open on a fresh main menu.
    void leaveResult() {
        auto* popup = Facade::getInstance()->retrieveMediator(PopupWinMenuMediator::NAME());
        ASSERT_NE(popup, nullptr);
        // The card takes taps once it has been up a moment.
        wait(60);
        tapAt({320, 480});
        ASSERT_TRUE(frames(600, [&] { return menu() && curtain()->getAnimation() == "out" && curtainSettled(); }))
            << "no main menu after the result";
        EXPECT_EQ(level(), nullptr);
    }

    // The player's profile on the server gets `gold` (gold earned before this test's matches), and the game
    // asks for everything again ("1000").
    void grantGold(int gold) {
        std::string error;
        std::unique_ptr<SqlConnection> db = ConnectionFactory::open(dir + "server.db", error);
        ASSERT_TRUE(db) << error;
        Store store(*db);
        std::optional<AccountRecord> account;
        ASSERT_TRUE(store.findAccount(profile()->getUserData()->getObjectId(), account) && account);
        UserData* data = UserData::create();
        ASSERT_TRUE(data->fromJsonString(account->profile));
        data->setMoney(gold);
        account->profile = data->toJsonString()->getString();
        // Every stored change of a profile is its next revision (an open channel reads it again then).
        account->revision += 1;
        ASSERT_TRUE(store.saveProfile(*account));
        Facade::getInstance()->sendNotification("1000");
        ASSERT_TRUE(frames(2000, [&] { return money() == gold; })) << "the gold did not arrive";
    }

    std::string text(engine::ui::Text* label) const { return label ? label->getString() : "<none>"; }

    int money() const { return profile()->getUserData()->getMoney(); }
    int rating() const { return profile()->getUserData()->getRating(); }
};

TEST_F(MatchScenario, FirstStartThenTheOnlineRoadFromTheMenuToTheMatchAndBack) {
    ServerProcess server;
    ASSERT_TRUE(server.start(dir)) << "pendula-server did not start";
    startGame(server.address);

    // A first start asks for the game tutorial; the curtain opens on it, there is no menu yet.
    EXPECT_EQ(menu(), nullptr);
    EXPECT_EQ(curtain()->getAnimation(), "out");
    auto* social = dynamic_cast<FacebookProxy*>(Facade::getInstance()->retrieveProxy(FacebookProxy::NAME()));
    ASSERT_NE(social, nullptr);
    const std::vector<std::string>& events = social->getSentEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "game_tutorial_start"), events.end());
    ASSERT_TRUE(frames(3000, [&] { return loggedIn(); })) << "no login";
    finishGameTutorial();

    // The menu of a new player: level 0 selected, left arrow off, play on, the rings counter at 0 / 50.
    MainMenuMediator* home = menu();
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);
    EXPECT_FALSE(home->getLeftArrow().isEnabled());
    EXPECT_TRUE(home->getPlayButton().getNode()->isVisible());
    EXPECT_EQ(text(home->getGoldLabel()), std::to_string(money()));
    EXPECT_EQ(text(home->getRatingLabel()), "0");
    EXPECT_TRUE(played("melody_1"));

    // The arrows: level 1 is locked for rating 0 (its box says 400+), back to level 0.
    tap(home->getRightArrow().getNode());
    EXPECT_EQ(MainMenuMediator::_currentLevel, 1);
    EXPECT_FALSE(home->getPlayButton().getNode()->isVisible());
    EXPECT_TRUE(home->getRatingsBox()->isVisible());
    tap(home->getLeftArrow().getNode());
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);
    EXPECT_TRUE(played("ui_click"));
    wait(40);  // the list scrolls back to the page

    // A double tap on a star opens the pre-match screen for level 0.
    doubleTapStar(2);
    ASSERT_EQ(recorder->count("go_to_match"), 1);
    EXPECT_EQ(dynamic_cast<engine::Dictionary*>(recorder->last("go_to_match"))->intForKey("level", -1), 0);
    waitForPreMatch();
    EXPECT_TRUE(curtain()->isOnline());

    // No gold yet: the magnet is refused, the player stays on the pre-match screen, charged nothing, and
    // leaves it with cancel.
    ASSERT_EQ(money(), 0);
    tap(curtain()->getMagnetButton().getNode());
    EXPECT_FALSE(curtain()->isMagnetEnabled());
    EXPECT_FALSE(frames(60, [&] { return curtain()->getAnimation() == "out"; }));
    EXPECT_TRUE(curtain()->getPlayButton().getNode()->isVisible());
    tap(curtain()->getCancelButton().getNode());
    ASSERT_TRUE(frames(120, [&] { return curtain()->getAnimation() == "out" && curtainSettled(); }));
    EXPECT_EQ(money(), 0);

    // Gold earned before (stored on the server) reaches the menu's top bar.
    grantGold(200);
    EXPECT_EQ(text(home->getGoldLabel()), "200");

    // Again: the magnet's price is shown off the gold but paid only when the match opens.
    doubleTapStar(2);
    waitForPreMatch();
    tap(curtain()->getMagnetButton().getNode());
    ASSERT_TRUE(curtain()->isMagnetEnabled());
    const int magnet = curtain()->getReservedGold();
    ASSERT_GT(magnet, 0);
    EXPECT_EQ(text(curtain()->getGoldLabel()), std::to_string(200 - magnet));
    EXPECT_EQ(money(), 200);

    // Play: the search, the server's opponent, the match with the magnet.
    tap(curtain()->getPlayButton().getNode());
    EXPECT_TRUE(curtain()->getSearchLabel()->isVisible());
    ASSERT_TRUE(frames(3000, [&] { return level() != nullptr; })) << "no match was opened";
    EXPECT_EQ(recorder->count("1101"), 1);
    auto* start = dynamic_cast<engine::Dictionary*>(recorder->last("run_level_scene"));
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->intForKey("level", -1), 0);
    EXPECT_TRUE(start->boolForKey("isMagnetEnabled"));
    EXPECT_FALSE(start->boolForKey("isFunnelEnabled", true));
    EXPECT_EQ(money(), 200 - magnet);
    EXPECT_TRUE(level()->isOnline());
    EXPECT_EQ(menu(), nullptr);
    EXPECT_TRUE(played("ui_ratings"));

    playMatch();
    // The autopilot may win or lose against the stored run; the screens must show whichever it was.
    const int score = level()->getPlayerScore();
    const bool won = level()->getWinner() == 1;
    // A match the enemy closed by reaching 3 first still counts (the loss, the points' gold and rings), but
    // its run is nobody's opponent: the server keeps no run of it.
    const bool endedByEnemy = level()->getEnemyScore() == LevelMediator::kWinningScore && score < LevelMediator::kWinningScore;
    auto* result = dynamic_cast<engine::Dictionary*>(recorder->last("set_level_winner"));
    ASSERT_NE(result, nullptr);
    EXPECT_FALSE(result->boolForKey("isTraining", true));
    EXPECT_EQ(result->intForKey("winner"), level()->getWinner());
    EXPECT_TRUE(played("melody_0"));
    auto* sent = dynamic_cast<engine::Dictionary*>(recorder->last("1102"));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->intForKey("score"), score);
    if (!endedByEnemy) {
        EXPECT_EQ(sent->intForKey("score"), score);
        const std::string run = sent->stringForKey("worldDataJson");
        EXPECT_EQ(run.find("_A\""), std::string::npos);  // mirrored for the other side
        // The run reaches the server's store as it was sent.
        std::optional<RunRecord> stored;
        ASSERT_TRUE(frames(2000, [&] {
            std::string error, owner;
            std::unique_ptr<SqlConnection> db = ConnectionFactory::open(dir + "server.db", error);
            if (!db) return false;
            Store store(*db);
            return store.nearestRun(0, "", 0, stored, owner) && stored && !owner.empty();
        })) << "the server stored no run";
        EXPECT_EQ(RunText::unpack(stored->world), run);
    }

    // Back on the menu with what the match paid: 10 gold a point and 50 for a win, 30 rating for a win
    // (2 off for a loss on level 0, never below 0), a ring a point.
    leaveResult();
    home = menu();
    const int gold = 200 - magnet + score * 10 + (won ? 50 : 0);
    const int points = won ? 30 : 0;
    const int rings = score;
    EXPECT_EQ(money(), gold);
    EXPECT_EQ(rating(), points);
    EXPECT_EQ(profile()->getRings(0), rings);
    EXPECT_EQ(text(home->getGoldLabel()), std::to_string(gold));
    EXPECT_EQ(text(home->getRatingLabel()), std::to_string(points));
    EXPECT_EQ(text(dynamic_cast<engine::ui::Text*>(home->getRingsBox()->getChildByName("ringsBack")
                                                       ->getChildByName("count"))),
              std::to_string(rings) + " / 50");
    EXPECT_EQ(MainMenuMediator::_currentLevel, 0);

    // The next match, left with the back key: it asks first and waits for the answer (the racers, the
    // opponent's replay and the clock stand still), and the question goes with the back key again or with
    // Stay (the match runs on); the exit button asks too. Leave: the curtain takes the player to the
    // menu, no result, no rating or gold change.
    doubleTapStar(0);
    waitForPreMatch();
    tap(curtain()->getPlayButton().getNode());
    ASSERT_TRUE(frames(3000, [&] { return level() != nullptr; })) << "no second match";
    wait(30);
    auto question = [] {
        return dynamic_cast<PopupLeaveMatchMediator*>(
            Facade::getInstance()->retrieveMediator(PopupLeaveMatchMediator::NAME()));
    };
    const int leftBefore = recorder->count("go_to_main_menu");
    pressBack();
    wait(2);
    ASSERT_NE(question(), nullptr) << "the back key did not ask";
    EXPECT_TRUE(level()->isAskingToLeave());
    struct Moment {
        float clock;
        b2Vec2 hero, enemy;
        std::string shown;
    };
    auto moment = [&] {
        GameLayer* layer = level()->getGameLayer();
        return Moment{level()->getSession().getMatchTime(), layer->getHero()->getBody()->GetPosition(),
                      layer->getEnemy()->getBody()->GetPosition(),
                      text(dynamic_cast<engine::ui::Text*>(Utils::findNode(level()->getContent(), "time")))};
    };
    const Moment asked = moment();
    wait(150);
    const Moment waited = moment();
    EXPECT_EQ(waited.clock, asked.clock) << "the match clock ran during the question";
    EXPECT_EQ(waited.hero.x, asked.hero.x);
    EXPECT_EQ(waited.hero.y, asked.hero.y);
    EXPECT_EQ(waited.enemy.x, asked.enemy.x) << "the opponent's replay went on during the question";
    EXPECT_EQ(waited.enemy.y, asked.enemy.y);
    EXPECT_EQ(waited.shown, asked.shown);
    pressBack();
    wait(2);
    EXPECT_EQ(question(), nullptr) << "the back key did not close the question";
    const float running = level()->getSession().getMatchTime();
    wait(60);
    EXPECT_GT(level()->getSession().getMatchTime(), running) << "the match stopped";
    tap(Utils::findNode(level()->getContent(), "exitButton"));
    ASSERT_NE(question(), nullptr) << "the exit button did not ask";
    const float stayed = level()->getSession().getMatchTime();
    wait(30);
    EXPECT_EQ(level()->getSession().getMatchTime(), stayed) << "the exit button's question did not pause";
    tap(question()->getStayButton().getNode());
    wait(30);
    EXPECT_EQ(question(), nullptr);
    EXPECT_GT(level()->getSession().getMatchTime(), stayed) << "Stay did not resume the match";
    EXPECT_NE(level(), nullptr);
    EXPECT_FALSE(level()->isFinished());
    EXPECT_EQ(recorder->count("go_to_main_menu"), leftBefore);
    pressBack();
    wait(2);
    ASSERT_NE(question(), nullptr);
    tap(question()->getLeaveButton().getNode());
    ASSERT_TRUE(frames(600, [&] { return menu() && curtain()->getAnimation() == "out" && curtainSettled(); }))
        << "the back key did not lead to the main menu";
    EXPECT_EQ(level(), nullptr);
    EXPECT_EQ(Facade::getInstance()->retrieveMediator(PopupWinMenuMediator::NAME()), nullptr);
    EXPECT_EQ(money(), gold);
    EXPECT_EQ(rating(), points);
    // Only the finished match sent its run; the one left with the back key sent nothing.
    EXPECT_EQ(recorder->count("1102"), 1);
}

TEST_F(MatchScenario, TrainingRoadChangesNothingAndKeepsTheRunForTheNextTraining) {
    // Offline: the play button needs no login, the training needs no server.
    startGame("127.0.0.1:1");
    settings()->setTutorialSeen(true);
    rebuildMainScene();
    ASSERT_TRUE(frames(120, [&] { return menu() && curtainSettled(); }));
    const int gold = money(), points = rating();
    const std::string runFile = LevelDataProxy::localFilePath(0);
    ASSERT_FALSE(std::filesystem::exists(runFile));

    tap(menu()->getPlayButton().getNode());
    waitForPreMatch();
    // Online without a login: the bubble points at the check box and nothing is searched.
    tap(curtain()->getPlayButton().getNode());
    EXPECT_FALSE(curtain()->isSearching());
    tap(curtain()->getLocalCheckBox().getNode());
    ASSERT_FALSE(curtain()->isOnline());
    EXPECT_TRUE(curtain()->getLocalCheckBox().getNode()->getChildByName("v")->isVisible());
    tap(curtain()->getPlayButton().getNode());
    ASSERT_NE(level(), nullptr) << "the training did not open";
    EXPECT_FALSE(level()->isOnline());
    EXPECT_EQ(recorder->count("1101"), 0);

    playMatch();
    auto* result = dynamic_cast<engine::Dictionary*>(recorder->last("set_level_winner"));
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->boolForKey("isTraining"));
    EXPECT_EQ(recorder->count("1102"), 0);
    leaveResult();
    EXPECT_EQ(money(), gold);
    EXPECT_EQ(rating(), points);
    EXPECT_EQ(profile()->getRings(0), 0);
    // The run is stored for the next training on this level.
    ASSERT_TRUE(std::filesystem::exists(runFile));
    auto* levels = dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    levels->removeEnemyStampData();
    levels->setLocalEnemyStampData(0);
    ASSERT_NE(levels->getEnemyStampData(), nullptr);
}

TEST_F(MatchScenario, ALockedLevelHasNoRoadIntoAMatch) {
    ServerProcess server;
    ASSERT_TRUE(server.start(dir)) << "pendula-server did not start";
    startGame(server.address);
    settings()->setTutorialSeen(true);
    rebuildMainScene();
    ASSERT_TRUE(frames(3000, [&] { return loggedIn() && menu() && curtainSettled(); })) << "no login";
    ASSERT_EQ(rating(), 0);
    const int locked = 1;
    const std::string needs =
        TextUtil::getInstance()->makeText("ZRK,menu,level_locked", LevelManifest::shipped().openingRating(locked));
    tap(menu()->getRightArrow().getNode());
    wait(90);
    ASSERT_EQ(MainMenuMediator::_currentLevel, locked);
    // The page says what it needs where play stands on an open level.
    ASSERT_NE(menu()->getLockedLabel(), nullptr);
    EXPECT_TRUE(menu()->getLockedLabel()->isVisible());
    EXPECT_EQ(text(menu()->getLockedLabel()), needs);
    EXPECT_FALSE(menu()->getPlayButton().getNode()->isVisible());

    struct Road {
        const char* what;
        std::function<void()> take;
    };
    auto send = [](const char* name, int level) {
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(level), "level");
        Facade::getInstance()->sendNotification(name, body);
    };
    const Road roads[] = {
        {"home ball", [&] { tap(menu()->getHomeButton().getNode()); }},
        {"two taps on a star", [&] {
             tap(star(locked, 0));
             wait(60);
             tap(star(locked, 0));
         }},
        {"where play would stand", [&] { tapAt(centreOf(menu()->getPlayButton().getNode())); }},
        {"go_to_match", [&] { send("go_to_match", locked); }},
        {"go_to_training", [&] { send("go_to_training", locked); }},
        {"the next level after level 0",
         [&] { Facade::getInstance()->sendNotification("run_next_level_scene", engine::Integer::create(0)); }},
    };
    for (const Road& road : roads) {
        SCOPED_TRACE(road.what);
        road.take();
        wait(60);
        // The pre-match screen stays open, or it would offer its play button: nothing to search or start.
        EXPECT_FALSE(curtain()->getPlayButton().getNode()->isVisible());
        tapAt(centreOf(curtain()->getPlayButton().getNode()));
        wait(120);
        EXPECT_EQ(recorder->count("1101"), 0);
        EXPECT_EQ(recorder->count("run_level_scene"), 0);
        EXPECT_EQ(level(), nullptr);
        ASSERT_NE(menu(), nullptr);
        if (MainMenuMediator::_currentLevel != locked) menu()->selectLevel(locked);
    }
    // The home ball says why.
    tap(menu()->getHomeButton().getNode());
    wait(20);
    bool told = false;
    for (engine::Node* node : BubbleWidget::getMainScene()->getChildren())
        if (auto* bubble = dynamic_cast<BubbleWidget*>(node)) told = told || bubble->getLabel()->getString() == needs;
    EXPECT_TRUE(told);

    // A search answered for a locked level starts nothing either: the player asked for level 0.
    tapAt({320, 480});
    tap(menu()->getLeftArrow().getNode());
    wait(90);
    tap(menu()->getHomeButton().getNode());
    waitForPreMatch();
    tap(curtain()->getPlayButton().getNode());
    ASSERT_TRUE(frames(600, [&] { return curtain()->isSearching(); }));
    send("open_match", locked);
    wait(5);
    EXPECT_EQ(recorder->count("run_level_scene"), 0);
    ASSERT_TRUE(frames(3000, [&] { return level() != nullptr; })) << "level 0 did not open";
    EXPECT_EQ(level()->getLevelId(), 0);
}

}  // namespace
