// The level screen's rules: closing a match (score to 3, the clock), the winner, rating, gold and rings, the
// run sent or stored, the clock text, the joystick and the star hint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <box2d/box2d.h>
#include "FlowSupport.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"

#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/Input.h"
#include "game/match/LevelDataProxy.h"
#include "game/match/MatchSession.h"
#include "game/match/StampWorker.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

namespace {

// Tests the level screen without launching the app: SetUp loads the package, runs an empty scene
// and registers the three proxies by hand. open then adds a screen whose clock is set through
// `now`, so a test moves match time without waiting.
class LevelRules : public testing::Test {
protected:
    void SetUp() override {
        dir = freshDirectory("flow-rules");
        ASSERT_TRUE(useGamePackage(dir));
        // open attaches the screen's content to the running scene, so one must exist first.
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        Facade* f = Facade::getInstance();
        f->registerProxy(new SettingsProxy());
        f->registerProxy(new UserDataProxy());
        f->registerProxy(new LevelDataProxy());
        recorder = new Recorder({"1102", "run_popup_menu", "set_level_winner", "go_to_main_menu", "1280"});
        f->registerMediator(recorder);
    }

    void TearDown() override {
        Facade::destroyInstance();
        engine::Director::getInstance()->end();
    }

    UserDataProxy* profile() const {
        return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
    }
    LevelDataProxy* levels() const {
        return dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    }
    Settings* settings() const {
        return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()))
            ->getSettings();
    }

    // Registers the level screen of `level`, online against a rated opponent or in training.
    ClockedLevel* open(int level, bool online) {
        // The opponent in LevelDataProxy is the only difference between an online match and
        // training here. It has to be set before the screen is registered, and a test that wants
        // training afterwards must first remove the online screen, which drops the opponent.
        if (online) {
            UserWorldData* opponent = UserWorldData::create();
            UserData* rival = UserData::create();
            rival->setName("Rival");
            rival->setRating(1200);
            opponent->setUserData(rival);
            opponent->setLevel(level);
            levels()->setEnemyWorldData(opponent);
        }
        auto* screen = new ClockedLevel();
        screen->setLevelId(level);
        Facade::getInstance()->registerMediator(screen);
        engine::Director::getInstance()->getRunningScene()->addChild(screen->getContent());
        // Sent last, once the screen is registered and its content is in the scene; this
        // notification starts the match.
        Facade::getInstance()->sendNotification("start_worker");
        return screen;
    }

    // Null when no such notification has arrived or its body is not a dictionary.
    engine::Dictionary* result(const char* name) const {
        return dynamic_cast<engine::Dictionary*>(recorder->last(name));
    }

    std::string text(ClockedLevel* screen, const std::string& name) const {
        engine::ui::Text* found = nullptr;
        screen->getContent()->enumerateChildren("//" + name, [&found](engine::Node* node) {
            found = dynamic_cast<engine::ui::Text*>(node);
            return true;
        });
        return found ? found->getString() : "<none>";
    }

    std::string dir;
    Recorder* recorder = nullptr;
};

TEST(LevelTables, RatingChangeByLevelAndOutcome) {
    struct Case {
        int level;
        bool won;
        int delta;
    };
    // A win gives 30 on the levels tried. A loss costs more in bands, checked at both ends: 2 on
    // levels 0 to 1, 3 on 2 to 4, 4 on 5 to 8 and 5 on 9 to 11. Outside the bands, at 12 and -1,
    // it costs 2.
    const Case cases[] = {{0, true, 30},  {7, true, 30},   {0, false, -2},  {1, false, -2},
                          {2, false, -3}, {4, false, -3},  {5, false, -4},  {8, false, -4},
                          {9, false, -5}, {11, false, -5}, {12, false, -2}, {-1, false, -2}};
    for (const Case& c : cases)
        EXPECT_EQ(LevelMediator::getDeltaRating(c.level, c.won), c.delta)
            << "level " << c.level << " won " << c.won;
}

TEST(LevelTables, GoldOfAMatch) {
    struct Case {
        int score;
        bool won, doubled;
        int gold;
    };
    // The figures follow 10 gold a point plus 50 for a win, then doubled if asked: 3 points and a
    // win make 30 + 50 = 80, or 160 doubled, while a doubled loss with 1 point makes 20.
    const Case cases[] = {{2, false, false, 20}, {3, true, true, 160}, {3, true, false, 80},
                          {0, false, true, 0},   {0, false, false, 0}, {1, false, true, 20}};
    for (const Case& c : cases)
        EXPECT_EQ(LevelMediator::getDeltaMoney(c.score, c.won, c.doubled), c.gold)
            << c.score << " " << c.won << " " << c.doubled;
}

// Each case plays a score sequence at set match times, then one clock tick at `tick`.
TEST_F(LevelRules, ClosingAMatch) {
    // `tick` and the point times are in seconds, `time` is in milliseconds, and `winner` is 1 for
    // the player and 2 for the enemy. `goldDelta` is the change over the match, not a total.
    struct Case {
        const char* what;
        int level;
        bool online;
        int rating;
        std::vector<std::pair<char, float>> points;  // 'p' player, 'e' enemy, at a match time
        float tick;
        bool runSent;
        int time, winner, ratingAfter, goldDelta;
    };
    // The reported time is that of the deciding point, not of the tick: a third point at 95.5 s
    // gives 95500 although the tick comes at 96. When the clock ends the match the time is capped,
    // so a tick at 181 gives 180000. In the third case the enemy has 3 points at 30 s and the
    // player catches up at 33 s: the loss stands, but the run sent lasts until the player's own
    // third point, 33000.
    const Case cases[] = {
        {"player reaches 3 at 95.5 s",
         0,
         true,
         100,
         {{'p', 10}, {'e', 20}, {'p', 50}, {'p', 95.5f}},
         96,
         true,
         95500,
         1,
         130,
         80},
        {"time up at 1-1: a draw is lost",
         0,
         true,
         100,
         {{'p', 10}, {'e', 20}},
         181,
         true,
         180000,
         2,
         98,
         10},
        {"enemy first to 3, player 3 before the tick",
         0,
         true,
         100,
         {{'e', 10}, {'e', 20}, {'e', 30}, {'p', 31}, {'p', 32}, {'p', 33}},
         34,
         true,
         33000,
         2,
         98,
         30},
        {"enemy reaches 3 first: the run up to then goes to the server and the loss counts",
         0,
         true,
         100,
         {{'p', 5}, {'e', 10}, {'e', 20}, {'e', 30}},
         31,
         true,
         30000,
         2,
         98,
         10},
        {"win on level 2 below the threshold",
         2,
         true,
         1099,
         {{'p', 1}, {'p', 2}, {'p', 3}},
         4,
         true,
         3000,
         1,
         1129,
         80},
        {"win on level 2 at the threshold",
         2,
         true,
         1100,
         {{'p', 1}, {'p', 2}, {'p', 3}},
         4,
         true,
         3000,
         1,
         1105,
         80},
        {"loss on level 7 stops at 0", 7, true, 3, {}, 181, true, 180000, 2, 0, 0},
        {"training changes nothing",
         0,
         false,
         100,
         {{'p', 1}, {'p', 2}, {'p', 3}},
         4,
         false,
         3000,
         1,
         100,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rebuilds the fixture for each row, so rating, gold, rings and recorded notifications do
        // not carry over from the row before.
        TearDown();
        SetUp();
        profile()->getUserData()->setRating(c.rating);
        // Remembers the starting gold, since the check below compares only the change.
        const int gold = profile()->getUserData()->getMoney();
        ClockedLevel* screen = open(c.level, c.online);
        for (const auto& [side, time] : c.points) {
            // The clock is set before the score is sent, so the point falls at that match time.
            screen->now = time;
            Facade::getInstance()->sendNotification(side == 'p' ? "add_player_score" : "add_enemy_score");
        }
        screen->now = c.tick;
        // Scores alone do not close the match; the timer's tick does. That is why the player can
        // still score after the enemy's third point in the third case.
        screen->processTimers(1.0f);

        ASSERT_TRUE(screen->isFinished());
        // Training sends no run to the server, so a count of 0 is expected there.
        EXPECT_EQ(recorder->count("1102"), c.runSent ? 1 : 0);
        if (c.runSent) {
            engine::Dictionary* sent = result("1102");
            EXPECT_EQ(sent->intForKey("level"), c.level);
            // The expected score is read from the screen, so this checks that the notification
            // agrees with the screen's own count.
            EXPECT_EQ(sent->intForKey("score"), screen->getPlayerScore());
            EXPECT_EQ(sent->intForKey("time"), c.time);
            EXPECT_FALSE(sent->stringForKey("worldDataJson").empty());
        }
        engine::Dictionary* winner = result("set_level_winner");
        ASSERT_NE(winner, nullptr);
        EXPECT_EQ(winner->intForKey("winner"), c.winner);
        EXPECT_EQ(winner->intForKey("time"), c.time);
        EXPECT_EQ(winner->intForKey("scorePlayer"), screen->getPlayerScore());
        EXPECT_EQ(winner->intForKey("scoreEnemy"), screen->getEnemyScore());
        EXPECT_EQ(winner->intForKey("level"), c.level);
        EXPECT_EQ(winner->boolForKey("isTraining", !c.online), !c.online);
        auto* popup = dynamic_cast<engine::Integer*>(recorder->last("run_popup_menu"));
        ASSERT_NE(popup, nullptr);
        // Popup 0 is the result card, and it is asked for after a loss and after training as well
        // as after a win.
        EXPECT_EQ(popup->getValue(), 0);
        // Level 2 shows the threshold: 1099 is below it and gains the full 30 to reach 1129, while
        // 1100 gains only 5 to reach 1105. On level 7 a loss costs 4, but a rating of 3 stops at 0
        // instead of going to -1.
        EXPECT_EQ(profile()->getUserData()->getRating(), c.ratingAfter);
        // A loss still pays for points: the draw at 1-1 gives 10, and the late 3-3 gives 30
        // without the 50 for a win. Training pays nothing, even for a win.
        EXPECT_EQ(profile()->getUserData()->getMoney() - gold, c.goldDelta);
        // A later tick does nothing more.
        screen->processTimers(1.0f);
        // The count stays at 1, so rating and gold are not paid twice for one match.
        EXPECT_EQ(recorder->count("set_level_winner"), 1);
    }
}

TEST_F(LevelRules, OnlineRingsAreAddedUntilTheLevelIsFull) {
    ClockedLevel* screen = open(0, true);
    for (float t : {1.0f, 2.0f}) {
        screen->now = t;
        Facade::getInstance()->sendNotification("add_player_score");
    }
    // Two points do not finish a match, so the clock has to close it. The level then holds two
    // rings, one for each point.
    screen->now = 181;
    screen->processTimers(1.0f);
    EXPECT_EQ(profile()->getRings(0), 2);
}

TEST_F(LevelRules, TrainingStoresItsOwnRunForTheNextTraining) {
    ClockedLevel* screen = open(0, false);
    for (float t : {1.0f, 2.0f, 3.0f}) {
        screen->now = t;
        Facade::getInstance()->sendNotification("add_player_score");
    }
    // The clock still reads 3.0, so it is the third point and not the time limit that finishes the
    // training.
    screen->processTimers(1.0f);
    ASSERT_TRUE(screen->isFinished());
    StampData* held = levels()->getEnemyStampData();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(engine::FileUtils::getInstance()->isFileExist(LevelDataProxy::localFilePath(0)));
    // The run is kept as text because the next line removes the held object. Loading it again from
    // the local file must then give the same text, which shows that file and memory hold the same
    // run.
    const std::string kept = held->toJsonText();
    levels()->removeEnemyStampData();
    levels()->setLocalEnemyStampData(0);
    ASSERT_NE(levels()->getEnemyStampData(), nullptr);
    EXPECT_EQ(levels()->getEnemyStampData()->toJsonText(), kept);
}

// A finished online match becomes the personal best on the level (the local run file), and the next
// training races it and says so with its time.
TEST_F(LevelRules, TrainingRacesThePersonalBestFromAnOnlineMatch) {
    // The game prepares its texts through the text language (the time function).
    Facade::getInstance()->registerMediator(new TextPreprocessorMediator());
    // 79468 ms is 1 minute, 19 seconds and 468 milliseconds, hence "1:19.468".
    EXPECT_EQ(TextUtil::getInstance()->makeText("ZRK,match,own_best", 79468), "Your best: 1:19.468");
    // The clock is left at 0, so all three points fall at the start of the match. A finish at 0 ms
    // is therefore valid, and the check on the time below accepts zero.
    ClockedLevel* online = open(0, true);
    for (int i = 0; i < 3; ++i) Facade::getInstance()->sendNotification("add_player_score");
    online->processTimers(1.0f);
    ASSERT_TRUE(online->isFinished());
    StampData* best = LevelDataProxy::readLocalRun(0);
    ASSERT_NE(best, nullptr) << "the online finish was not kept";
    const int time = LevelDataProxy::finishMs(best);
    ASSERT_GE(time, 0);
    // Removing the online screen also drops the opponent; without this step the next screen would
    // open as another online match.
    Facade::getInstance()->removeMediator(LevelMediator::NAME());

    // Loads the stored run before the screen opens, so the screen can name it. The flag must be
    // false, because a run of the player's own was found and the beginner's run is not needed.
    levels()->setLocalEnemyStampData(0);
    EXPECT_FALSE(levels()->isEnemyBeginnerRun());
    ClockedLevel* training = open(0, false);
    // The expected text is built from the finish time read out of the file, which ties the name on
    // the screen to the stored run.
    EXPECT_EQ(text(training, "nameEnemy"), TextUtil::getInstance()->makeText("ZRK,match,own_best", time));
    EXPECT_NE(text(training, "nameEnemy").find("Your best: "), std::string::npos);
    // A training that runs out of time is no new best: the file stays.
    training->now = 181;
    training->processTimers(1.0f);
    ASSERT_TRUE(training->isFinished());
    // Reads the file again after the training and compares it with the run loaded earlier.
    EXPECT_EQ(LevelDataProxy::readLocalRun(0)->toJsonText(), best->toJsonText());
}

TEST_F(LevelRules, ClockTextCountsDownAndShowsZeroInTheLastSecond) {
    ClockedLevel* screen = open(0, true);
    EXPECT_EQ(text(screen, "time"), "3:00");
    EXPECT_EQ(text(screen, "score"), "0-0");
    // Whole elapsed seconds are taken from 180: 0.4 s counts as 0 and still shows "3:00", 61 s
    // leaves 119, or "1:59", and 180.9 s leaves 0. The match stays open through that last second
    // and closes at 181.
    const std::pair<float, const char*> ticks[] = {
        {0.4f, "3:00"}, {61.0f, "1:59"}, {179.0f, "0:01"}, {180.9f, "0:00"}};
    for (const auto& [time, shown] : ticks) {
        screen->now = time;
        screen->processTimers(1.0f);
        EXPECT_FALSE(screen->isFinished()) << time;
        EXPECT_EQ(text(screen, "time"), shown) << time;
    }
    // No tick follows these, so the score text must change with the notification itself. The
    // player's points come first.
    Facade::getInstance()->sendNotification("add_player_score");
    Facade::getInstance()->sendNotification("add_enemy_score");
    Facade::getInstance()->sendNotification("add_enemy_score");
    EXPECT_EQ(text(screen, "score"), "1-2");
}

TEST_F(LevelRules, OpponentShownOnlineAndRatingsHiddenInTraining) {
    profile()->getUserData()->setName("Ada");
    profile()->getUserData()->setRating(420);
    ClockedLevel* online = open(0, true);
    EXPECT_EQ(text(online, "namePlayer"), "Ada");
    EXPECT_EQ(text(online, "ratingPlayer"), "420");
    EXPECT_EQ(text(online, "nameEnemy"), "Rival");
    EXPECT_EQ(text(online, "ratingEnemy"), "1200");
    // Each rating wears the rating mark beside it, over no text.
    const auto box = [](engine::Node* node) {
        // Builds a rectangle in world points from two opposite corners. The minimum and the
        // absolute difference keep its size positive even if a parent flips the node.
        const engine::Size size = node->getContentSize();
        const engine::Vec2 a = node->convertToWorldSpace({0, 0});
        const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
        return engine::Rect(std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y));
    };
    const auto find = [](ClockedLevel* level, const char* name) {
        engine::Node* found = nullptr;
        // Looks at any depth and stops at the first match; the result is null when the screen has
        // no node of that name.
        level->getContent()->enumerateChildren("//" + std::string(name), [&found](engine::Node* node) {
            found = node;
            return true;
        });
        return found;
    };
    for (const auto& [icon, label] : {std::pair{"ratingIconPlayer", "ratingPlayer"}, {"ratingIconEnemy", "ratingEnemy"}}) {
        engine::Node* mark = find(online, icon);
        ASSERT_NE(mark, nullptr) << icon;
        EXPECT_TRUE(mark->isVisible()) << icon;
        const engine::Rect markBox = box(mark);
        const engine::Rect labelBox = box(find(online, label));
        EXPECT_FALSE(markBox.intersectsRect(labelBox)) << icon;
        EXPECT_LT(std::abs(markBox.getMidY() - labelBox.getMidY()), 8.0f) << icon << " stands beside its figure";
        // The mark may stand on either side of its figure, so the smaller of the two possible gaps
        // is the one that must stay under 16 units.
        EXPECT_LT(std::min(std::abs(markBox.getMaxX() - labelBox.getMinX()), std::abs(labelBox.getMaxX() - markBox.getMinX())), 16.0f) << icon;
        // The mark must also keep clear of the name on its own side, chosen here by which label
        // the pair holds.
        EXPECT_FALSE(markBox.intersectsRect(box(find(online, label == std::string("ratingPlayer") ? "namePlayer" : "nameEnemy")))) << icon;
    }
    // Besides checking that the opponent goes with the screen, this clears the way for the
    // training opened next.
    Facade::getInstance()->removeMediator(LevelMediator::NAME());
    EXPECT_EQ(levels()->getEnemyWorldData(), nullptr);  // dropped with the screen

    ClockedLevel* training = open(0, false);
    engine::Node* rating = nullptr;
    training->getContent()->enumerateChildren("//ratingEnemy", [&rating](engine::Node* node) {
        rating = node;
        return true;
    });
    // In training the rating node still exists and is only hidden, so it must be found before its
    // visibility is checked.
    ASSERT_NE(rating, nullptr);
    EXPECT_FALSE(rating->isVisible());
    for (const char* icon : {"ratingIconPlayer", "ratingIconEnemy"}) {
        engine::Node* mark = find(training, icon);
        ASSERT_NE(mark, nullptr) << icon;
        EXPECT_FALSE(mark->isVisible()) << icon;
    }
}

TEST_F(LevelRules, AFirstTrainingRacesTheBeginnersRunAndTheCardNamesItAsTheScreenDoes) {
    // The writable directory is new, so there is no run of the player's own on level 0 and the
    // beginner's run is taken instead.
    levels()->setLocalEnemyStampData(0);
    ASSERT_NE(levels()->getEnemyStampData(), nullptr);
    ASSERT_TRUE(levels()->isEnemyBeginnerRun());
    ClockedLevel* training = open(0, false);
    const std::string rookie = TextUtil::getInstance()->makeText("ZRK,match,rookie");
    ASSERT_FALSE(rookie.empty());
    EXPECT_EQ(text(training, "nameEnemy"), rookie);
    // The result card is registered while the training screen is still there, and both must give
    // the opponent the same name.
    auto* card = new PopupWinMenuMediator();
    Facade::getInstance()->registerMediator(card);
    engine::ui::Text* cardName = nullptr;
    card->getContent()->enumerateChildren("//nameEnemy", [&cardName](engine::Node* node) {
        cardName = dynamic_cast<engine::ui::Text*>(node);
        return true;
    });
    ASSERT_NE(cardName, nullptr);
    EXPECT_EQ(cardName->getString(), rookie);
}

TEST_F(LevelRules, LeavingWithoutAResult) {
    ClockedLevel* screen = open(0, true);
    Facade* f = Facade::getInstance();
    // Key 5 must do nothing; only key 6 brings up the question.
    f->sendNotification("key_press", engine::Integer::create(5));
    EXPECT_EQ(recorder->count("go_to_main_menu"), 0);
    EXPECT_EQ(recorder->count("run_popup_menu"), 0);
    // The back key asks first (the leave-match question); it does not leave.
    f->sendNotification("key_press", engine::Integer::create(6));
    EXPECT_EQ(recorder->count("go_to_main_menu"), 0);
    auto* asked = dynamic_cast<engine::Integer*>(recorder->last("run_popup_menu"));
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->getValue(), ScreenNotes::kLeaveMatchPopup);
    // A lost connection ends a running online match, and says so: a bubble over whatever comes next.
    auto bubbles = [] {
        // Bubbles are looked for among the running scene's direct children, outside the level
        // screen's content, so one can remain after the screen is left.
        std::vector<std::string> texts;
        for (engine::Node* child : engine::Director::getInstance()->getRunningScene()->getChildren())
            if (auto* bubble = dynamic_cast<BubbleWidget*>(child)) texts.push_back(bubble->getLabel()->getString());
        return texts;
    };
    EXPECT_TRUE(bubbles().empty());
    f->sendNotification("user_disconnect");
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
    EXPECT_EQ(bubbles(), std::vector<std::string>{TextUtil::getInstance()->makeText("ZRK,err,match_cut")});
    // A cut match has no result: the screen is not finished and no run is sent.
    EXPECT_FALSE(screen->isFinished());
    EXPECT_EQ(recorder->count("1102"), 0);

    // A closed match keeps its card when the connection goes: it was paid and sent already.
    f->removeMediator(LevelMediator::NAME());
    // The first opponent went with the removed screen, so open sets a new one and this is a second
    // online match, which the tick at 181 closes.
    screen = open(0, true);
    screen->now = 181;
    screen->processTimers(1.0f);
    ASSERT_TRUE(screen->isFinished());
    f->sendNotification("user_disconnect");
    // Both totals still come from the first match: one return to the menu and one bubble, so the
    // second disconnect added nothing.
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
    EXPECT_EQ(bubbles().size(), 1u);

    f->removeMediator(LevelMediator::NAME());
    // Opened without an opponent after the online screen is gone, so this match is training and
    // does not depend on the connection.
    open(0, false);
    f->sendNotification("user_disconnect");  // ignored in training
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
}

TEST_F(LevelRules, JoystickTurnsTouchesIntoTheInputState) {
    // Set before the screen opens; with this setting off, a touch alone presses the rope key, as
    // the checks below expect.
    settings()->setAutoRope(false);
    ClockedLevel* screen = open(0, false);
    Input* input = &screen->getSession().getInput();
    engine::Node* joystick = screen->getJoystick();
    ASSERT_NE(joystick, nullptr);
    EXPECT_FALSE(joystick->isVisible());

    struct Clamp {
        engine::Vec2 touch, placed;
    };
    // The joystick's centre is kept between 100 and 540 across and between 180 and 780 up. A touch
    // at (600, 900) is past both limits and lands at (540, 780), while (320, 480) is inside and
    // stays.
    const Clamp clamps[] = {{{50, 500}, {100, 500}},
                            {{600, 900}, {540, 780}},
                            {{300, 100}, {300, 180}},
                            {{320, 480}, {320, 480}}};
    for (const Clamp& c : clamps) {
        // The first argument is the touch phase: 0 starts a touch, 1 moves it, and 2 and 3 end it.
        // Either ending releases every key.
        screen->onControlTouch(0, c.touch);
        EXPECT_TRUE(joystick->isVisible());
        EXPECT_TRUE(input->isKeyPressed(InputFrame::KEY_ROPE));
        EXPECT_FLOAT_EQ(joystick->getPositionX(), c.placed.x) << c.touch.x << "," << c.touch.y;
        EXPECT_FLOAT_EQ(joystick->getPositionY(), c.placed.y) << c.touch.x << "," << c.touch.y;
        screen->onControlTouch(2, c.touch);
        EXPECT_FALSE(joystick->isVisible());
        EXPECT_EQ(input->getKeys(), 0);
    }

    // A drag under 5 units gives no direction and keeps the older position as the reference.
    screen->onControlTouch(0, {300, 500});
    screen->onControlTouch(1, {303, 500});
    EXPECT_FALSE(input->isKeyPressed(InputFrame::KEY_PUSH));
    // Now 6 units from the start at 300. Had the small move to 303 become the reference, this step
    // would be only 3 units and still give no direction. The vector is normalised, so 6 to the
    // right becomes (1, 0).
    screen->onControlTouch(1, {306, 500});
    EXPECT_TRUE(input->isKeyPressed(InputFrame::KEY_PUSH));
    EXPECT_FLOAT_EQ(input->getVector().x, 1.0f);
    EXPECT_FLOAT_EQ(input->getVector().y, 0.0f);
    EXPECT_FLOAT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), 0.0f);
    screen->onControlTouch(3, {306, 500});
    EXPECT_EQ(input->getKeys(), 0);

    // The rope buttons sit 100 units above and below the joystick's centre.
    screen->onControlTouch(0, {300, 500});
    // A point 100 above the centre is on the upper rope button: the ratio becomes -1 and no push
    // is given.
    screen->onControlTouch(1, {300, 600});
    EXPECT_FLOAT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), -1.0f);
    EXPECT_FALSE(input->isKeyPressed(InputFrame::KEY_PUSH));
    screen->onControlTouch(1, {310, 592});  // still on "up", moving: no direction
    EXPECT_FLOAT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), -1.0f);
    EXPECT_FALSE(input->isKeyPressed(InputFrame::KEY_PUSH));
    // 100 below the centre is the lower button, and the ratio changes to 1 without lifting the
    // finger.
    screen->onControlTouch(1, {300, 400});
    EXPECT_FLOAT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), 1.0f);
    // The finger is still down on a button here, so removing the joystick must itself clear the
    // keys and the rope ratio.
    Facade::getInstance()->sendNotification("remove_joystic");
    EXPECT_EQ(input->getKeys(), 0);
    EXPECT_FLOAT_EQ(input->getRatioValue(InputFrame::RATIO_ROPE), 0.0f);
}

TEST_F(LevelRules, StarHintSitsOnTheEdgeTowardsAnOffScreenStar) {
    ClockedLevel* screen = open(0, false);
    engine::Node* hint = screen->getHintArrow();
    ASSERT_NE(hint, nullptr);
    engine::Node* panel = screen->getControlPanel();
    engine::Node* world = screen->getGameLayer()->getParent();
    const engine::Size size = panel->getContentSize();
    // Takes a point on the control panel and converts it through world space into the space of the
    // game layer's parent, which the hint notification uses. The hint is then updated by hand,
    // since no frame runs in this test.
    auto send = [&](engine::Vec2 panelPoint) {
        const engine::Vec2 p = world->convertToNodeSpace(panel->convertToWorldSpace(panelPoint));
        Facade::getInstance()->sendNotification("update_star_hint", Utils::V2::create(p.x, p.y));
        screen->updateStarHint(0.0f);
    };

    send({size.width * 0.5f, size.height * 0.5f});
    EXPECT_FALSE(hint->isVisible());
    send({size.width, size.height});  // on the border counts as inside
    EXPECT_FALSE(hint->isVisible());

    // With the hero at the centre of the screen, the arrow sits where the line to the star leaves the screen.
    const engine::Vec2 hero =
        screen->getGameLayer()->worldToScreen(screen->getGameLayer()->getHero()->getBody()->GetPosition());
    // Moves the game world by the distance between the panel's centre and the hero, so the hero
    // stands at the centre and the lines in the cases start from (cx, cy).
    world->setPosition(panel->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f}) - hero);
    struct Case {
        engine::Vec2 star, arrow;
        float rotation;
    };
    const float cx = size.width * 0.5f, cy = size.height * 0.5f;
    // The first four stars lie straight up, left, right and down, so the arrow sits in the middle
    // of that edge. The last is cy + 100 away both across and up, a 45 degree line; on a panel
    // taller than wide it meets the right edge first, after cx units, at height cy + cx. Rotation
    // counts clockwise, so up is -90.
    const Case cases[] = {{{cx, size.height + 3000}, {cx, size.height}, -90.0f},
                          {{-3000, cy}, {0, cy}, -180.0f},
                          {{size.width + 3000, cy}, {size.width, cy}, 0.0f},
                          {{cx, -3000}, {cx, 0}, 90.0f},
                          {{cx + cy + 100, size.height + 100}, {size.width, cy + cx}, -45.0f}};
    for (const Case& c : cases) {
        send(c.star);
        EXPECT_TRUE(hint->isVisible()) << c.star.x << "," << c.star.y;
        EXPECT_NEAR(hint->getPositionX(), c.arrow.x, 0.5f) << c.star.x << "," << c.star.y;
        EXPECT_NEAR(hint->getPositionY(), c.arrow.y, 0.5f) << c.star.x << "," << c.star.y;
        // Only the size of the angle is compared, because -180 and 180 point the same way.
        EXPECT_NEAR(std::fabs(hint->getRotation()), std::fabs(c.rotation), 0.01f)
            << c.star.x << "," << c.star.y;
    }

    // The point (0, 0) hides the arrow and also turns it back to 0, after the last case left it at
    // an angle.
    Facade::getInstance()->sendNotification("update_star_hint", Utils::V2::create(0, 0));
    screen->updateStarHint(0.0f);
    EXPECT_FALSE(hint->isVisible());
    EXPECT_FLOAT_EQ(hint->getRotation(), 0.0f);
}

}  // namespace
