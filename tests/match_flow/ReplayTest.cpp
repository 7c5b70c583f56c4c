// Watching a match again: the last match on a level is kept (both runs, bounded) and played back with both
// racers as recorded, the camera on the player's racer, the back key out; a leaderboard run the same way.
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/launch/RunReplayScene.h"
#include "game/level/Enemy.h"
#include "game/level/FollowCamera.h"
#include "game/level/GameLayer.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Target.h"
#include "game/level/ReplayHero.h"
#include "game/match/LevelDataProxy.h"
#include "game/match/MatchReplay.h"
#include "game/match/MatchSession.h"
#include "game/match/StampWorker.h"
#include "game/online/CmdResponse.h"
#include "game/online/GameConfig.h"
#include "game/online/OnlineNotes.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/level/ReplayMediator.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/CmdData.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

namespace {

std::string seedRun(const char* file) {
    std::ifstream in(std::string(PENDULA_SEED_DIR) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class Replay : public testing::Test {
protected:
    void SetUp() override {
        dir = freshDirectory("flow-replay");
        ASSERT_TRUE(useGamePackage(dir));
        ASSERT_TRUE(TextUtil::getInstance()->loadLanguage("en"));
        engine::Director::getInstance()->runWithScene(engine::Scene::create());
        Facade* f = Facade::getInstance();
        f->registerProxy(new SettingsProxy());
        f->registerProxy(new UserDataProxy());
        f->registerProxy(new LevelDataProxy());
        f->registerCommand(new RunReplayScene(), OnlineNotes::kRunReplayScene);
        f->registerCommand(new CmdResponse(), OnlineNotes::kCmdResponse);
        recorder = new Recorder({"1102", "1280", "go_to_main_menu", "run_replay_scene", "no_held_run",
                                 "add_player_score", "add_enemy_score"});
        f->registerMediator(recorder);
        fast = seedRun("seed_0.json");
        medium = seedRun("seed_0_medium.json");
        ASSERT_FALSE(fast.empty());
        ASSERT_FALSE(medium.empty());
    }

    void TearDown() override {
        Facade::destroyInstance();
        engine::Director::getInstance()->end();
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    LevelDataProxy* levels() const {
        return dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    }
    ReplayMediator* replay() const {
        return dynamic_cast<ReplayMediator*>(Facade::getInstance()->retrieveMediator(ReplayMediator::NAME()));
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
    // Starts watching `match` as the menu does: through the proxy and "run_replay_scene".
    ReplayMediator* watch(const MatchReplay& match) {
        EXPECT_TRUE(levels()->saveLastMatch(match));
        EXPECT_TRUE(levels()->loadLastMatch(match.level));
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(match.level), "level");
        Facade::getInstance()->sendNotification("run_replay_scene", body);
        ReplayMediator* shown = replay();
        if (shown) engine::Director::getInstance()->getRunningScene()->addChild(shown->getContent());
        return shown;
    }

    std::string dir;
    Recorder* recorder = nullptr;
    std::string fast, medium;
};

// Both racers move as their runs say: the player's racer (a replayed hero, on the player's side) passes
// through every recorded sample of its run, takes its stars and scores its points, the opponent does the
// same on its side; the camera follows the player's racer; nothing is recorded or sent, and the end of the
// run leads back to the menu.
TEST_F(Replay, BothRacersMoveAsRecordedAndTheCameraFollowsThePlayer) {
    MatchReplay match;
    match.level = 0;
    match.ownRun = fast;
    match.opponentRun = medium;
    match.playerName = "Ada";
    match.opponentName = "Rival";
    match.scorePlayer = 3;
    match.timeMs = 9800;
    ReplayMediator* shown = watch(match);
    ASSERT_NE(shown, nullptr);
    GameLayer* layer = shown->getGameLayer();
    ASSERT_NE(layer, nullptr);
    auto* hero = dynamic_cast<ReplayHero*>(layer->getHero());
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(layer->getEnemy(), nullptr);

    // The player's run, on the player's side.
    StampData* own = StampData::create();
    own->retain();  // across frames
    own->fromJsonText(fast);
    own->invert();
    ASSERT_GT(own->getStateStamps().size(), 50u);
    size_t next = 0;
    float worst = 0.0f;
    int followed = 0, frameCount = 0;
    StampWorker& worker = shown->getSession().getWorker();
    while (!shown->isOver() && frameCount < 60 * 20) {
        frames(1);
        ++frameCount;
        const float now = worker.getTimeLast();
        // Right after the pass that applied a sample, the racer stands where the sample says.
        size_t due = next;
        while (due < own->getStateStamps().size() && own->getStateStamps()[due].time <= now) ++due;
        if (due > next && !hero->isInPortal() && !hero->isInGate()) {
            const b2Vec2 at = own->getStateStamps()[due - 1].position;
            worst = std::max(worst, b2Distance(at, hero->getBody()->GetPosition()));
        }
        next = due;
        // The camera keeps the player's racer on the screen, never the opponent's alone.
        EXPECT_NE(layer->getCamera()->getTarget(), layer->getEnemy()->getBody());
        const b2Vec2 p = hero->getBody()->GetPosition();
        const engine::Vec2 onScreen =
            layer->getParent()->convertToWorldSpace(layer->worldToScreen(p));
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        if (onScreen.x >= 0.0f && onScreen.x <= visible.width && onScreen.y >= 0.0f && onScreen.y <= visible.height)
            ++followed;
    }
    ASSERT_TRUE(shown->isOver());
    EXPECT_EQ(next, own->getStateStamps().size());
    own->release();
    EXPECT_LT(worst, 1e-4f);
    // (Out of a portal the camera catches up with the racer within a few frames, as in a match.)
    EXPECT_GE(followed, frameCount - 6);
    // Its three points by its own stars, and the opponent's first ones, as the score line shows.
    EXPECT_EQ(shown->getPlayerScore(), 3);
    EXPECT_EQ(recorder->count("add_player_score"), 3);
    const std::string score = std::to_string(shown->getPlayerScore()) + "-" + std::to_string(shown->getEnemyScore());
    engine::ui::Text* scoreText = dynamic_cast<engine::ui::Text*>(Utils::findNode(shown->getContent(), "score"));
    ASSERT_NE(scoreText, nullptr);
    EXPECT_EQ(scoreText->getString(), score);
    EXPECT_TRUE(layer->getEnemy()->getBody()->GetPosition().x > 0.0f);
    EXPECT_LT(hero->getBody()->GetPosition().x, 0.5f);
    // Nothing was recorded, sent or paid.
    EXPECT_TRUE(worker.getHeroStamp()->getStateStamps().empty());
    EXPECT_EQ(recorder->count("1102"), 0);
    EXPECT_EQ(recorder->count("1280"), 0);
    // The names of that match; the caption says it is a replay.
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(Utils::findNode(shown->getContent(), "namePlayer"))->getString(), "Ada");
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(Utils::findNode(shown->getContent(), "nameEnemy"))->getString(), "Rival");
    EXPECT_EQ(shown->getCaption()->getString(), TextUtil::getInstance()->makeText("ZRK,match,replay"));
    // The menu follows the end of the run after a moment, once.
    EXPECT_EQ(recorder->count("go_to_main_menu"), 0);
    frames(static_cast<int>(ReplayMediator::kEndPause * 60.0f) + 5);
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
    frames(120);
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
}

TEST_F(Replay, TheBackKeyLeavesAtOnce) {
    MatchReplay match;
    match.level = 0;
    match.ownRun = fast;
    match.timeMs = 9800;
    ReplayMediator* shown = watch(match);
    ASSERT_NE(shown, nullptr);
    frames(30);
    Facade::getInstance()->sendNotification("key_press", engine::Integer::create(5));
    EXPECT_EQ(recorder->count("go_to_main_menu"), 0);
    Facade::getInstance()->sendNotification("key_press", engine::Integer::create(6));
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
    // A run watched alone shows no opponent.
    RUBEImageInfo* enemy = shown->getGameLayer()->getInfoByName("enemyBody");
    ASSERT_NE(enemy, nullptr);
    EXPECT_FALSE(enemy->sprite->isVisible());
}

// Every closed match becomes the level's last match: the player's run as it was sent, the opponent's run,
// the names and the score; training too, and a match the opponent won first.
TEST_F(Replay, EveryClosedMatchIsKeptAsTheLevelsLastMatch) {
    struct Case {
        const char* what;
        bool online;
        std::vector<char> points;
    };
    const Case cases[] = {{"online win", true, {'p', 'p', 'p'}},
                          {"training, the opponent first", false, {'e', 'e', 'e'}},
                          {"online, the opponent first", true, {'p', 'e', 'e', 'e'}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.online) {
            UserWorldData* opponent = UserWorldData::create();
            UserData* rival = UserData::create();
            rival->setName("Rival");
            opponent->setUserData(rival);
            opponent->setLevel(1);
            opponent->setWorldDataJson(medium);
            levels()->setEnemyWorldData(opponent);
        } else {
            levels()->setEnemyWorldData(nullptr);
        }
        auto* screen = new ClockedLevel();
        screen->setLevelId(1);
        Facade::getInstance()->registerMediator(screen);
        screen->setEnemyStamp(engine::String::create(medium));
        engine::Director::getInstance()->getRunningScene()->addChild(screen->getContent());
        Facade::getInstance()->sendNotification("start_worker");
        frames(20);
        float t = 1.0f;
        for (char p : c.points) {
            screen->now = t;
            if (p == 'p') screen->addScorePlayer();
            else screen->addScoreEnemy();
            t += 1.0f;
        }
        screen->now = t;
        screen->processTimers(1.0f);
        ASSERT_TRUE(screen->isFinished());
        ASSERT_TRUE(levels()->loadLastMatch(1));
        const MatchReplay& kept = levels()->getReplay();
        EXPECT_EQ(kept.level, 1);
        EXPECT_EQ(kept.opponentRun, medium);
        EXPECT_EQ(kept.opponentName, screen->getEnemyName());
        EXPECT_EQ(kept.scorePlayer, screen->getPlayerScore());
        EXPECT_EQ(kept.scoreEnemy, screen->getEnemyScore());
        StampData* ownRun = StampData::create();
        ownRun->fromJsonText(kept.ownRun);
        EXPECT_FALSE(ownRun->getStateStamps().empty());
        if (c.online) {
            auto* sent = dynamic_cast<engine::Dictionary*>(recorder->last("1102"));
            ASSERT_NE(sent, nullptr);
            EXPECT_EQ(sent->get<engine::String>("worldDataJson")->getString(), kept.ownRun);
        }
        Facade::getInstance()->removeMediator(LevelMediator::NAME());
    }
    // Another level has none; a file that is not one of ours is none either.
    EXPECT_FALSE(levels()->loadLastMatch(2));
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeStringToFile("not a replay", LevelDataProxy::replayFilePath(2)));
    EXPECT_FALSE(levels()->loadLastMatch(2));
    EXPECT_TRUE(levels()->getReplay().empty());
}

// What the replay file keeps is bounded and checked when read back.
TEST_F(Replay, TheKeptMatchIsBoundedAndCheckedWhenRead) {
    MatchReplay match;
    match.level = 3;
    match.ownRun = fast;
    match.opponentRun = medium;
    match.playerName = "Ada \"the\" first";
    match.timeMs = 9800;
    MatchReplay back;
    ASSERT_TRUE(back.fromText(match.toText()));
    EXPECT_EQ(back.ownRun, fast);
    EXPECT_EQ(back.opponentRun, medium);
    EXPECT_EQ(back.playerName, match.playerName);
    EXPECT_EQ(back.timeMs, 9800);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case refused[] = {
        {"no run", "{\"level\":0,\"ownRun\":\"\"}"},
        {"a level the game lacks", "{\"level\":99,\"ownRun\":\"{}\"}"},
        {"not JSON", "{\"level\":0,"},
        {"too deep", std::string(1000, '[')},
    };
    for (const Case& c : refused) {
        MatchReplay read;
        EXPECT_FALSE(read.fromText(c.text)) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }
    MatchReplay clock;
    ASSERT_TRUE(clock.fromText("{\"level\":0,\"ownRun\":\"{}\",\"time\":99999999,\"scorePlayer\":7}"));
    EXPECT_EQ(clock.timeMs, 180000);
    EXPECT_EQ(clock.scorePlayer, 3);
    // A run over the limit is not kept.
    MatchReplay huge = match;
    huge.ownRun.assign(MatchReplay::kMaxRunBytes + 1, ' ');
    EXPECT_FALSE(levels()->saveLastMatch(huge));
    EXPECT_FALSE(engine::FileUtils::getInstance()->isFileExist(LevelDataProxy::replayFilePath(3)));
}

// A leaderboard run the server sends (2104) is watched alone; an answer without a run says so.
TEST_F(Replay, ALeaderboardRunFromTheServerIsWatched) {
    auto answer = [](const std::string& run, int level) {
        CmdData* envelope = CmdData::create();
        envelope->setCommand_id(2104);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(level);
        world->setScore(3);
        world->setWorldDataJson(run);
        UserData* owner = UserData::create();
        owner->setName("Best");
        world->setUserData(owner);
        envelope->setWorldData(world);
        Facade::getInstance()->sendNotification("cmd_response", engine::String::create(envelope->toJsonText()));
    };
    answer("", 0);
    EXPECT_EQ(recorder->count("no_held_run"), 1);
    EXPECT_EQ(replay(), nullptr);
    answer(fast, 42);  // a level the game does not have
    EXPECT_EQ(recorder->count("no_held_run"), 2);
    answer(fast, 0);
    ASSERT_NE(replay(), nullptr);
    EXPECT_EQ(replay()->getReplay().playerName, "Best");
    EXPECT_TRUE(replay()->getReplay().opponentRun.empty());
    // It lasts as long as the run: its last stamp is its third point at 9.8 s.
    EXPECT_EQ(replay()->getReplay().timeMs, 9800);
    EXPECT_NE(dynamic_cast<ReplayHero*>(replay()->getGameLayer()->getHero()), nullptr);
}

}  // namespace
