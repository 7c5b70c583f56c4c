// The whole game headless: launch, login and opponent from a real pendula-server on loopback, the level
// screen, touches that move the hero, a played match to 3 points, and the mirrored run sent with "1102".
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include "FlowSupport.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/core/launch/GameApp.h"
#include "game/core/launch/MatchStarterMediator.h"
#include "game/level/Autopilot.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/Input.h"
#include "game/match/LevelMediator.h"
#include "game/match/PopupWinMenuMediator.h"
#include "game/match/StampData.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "server/SqlConnection.h"
#include "server/Store.h"

namespace {

constexpr float kFrame = 1.0f / 60.0f;

// pendula-server on 127.0.0.1 with a free port and its own database, stopped with the fixture.
class ServerProcess {
public:
    bool start(const std::string& dir) {
        const std::string log = dir + "server.log";
        _pid = fork();
        if (_pid == 0) {
            const std::string db = dir + "server.db";
            const std::string config = std::string(PENDULA_PACKAGE_DIR) + "/config.json";
            freopen(log.c_str(), "w", stdout);
            execl(PENDULA_SERVER, PENDULA_SERVER, "--bind", "127.0.0.1", "--port", "0", "--db", db.c_str(),
                  "--config", config.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        const std::regex listening(R"(listening on ([0-9.]+:[0-9]+))");
        for (int i = 0; i < 200; ++i) {
            std::ifstream in(log);
            std::stringstream text;
            text << in.rdbuf();
            std::smatch m;
            const std::string s = text.str();
            if (std::regex_search(s, m, listening)) {
                address = m[1];
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    ~ServerProcess() {
        if (_pid > 0) {
            kill(_pid, SIGTERM);
            waitpid(_pid, nullptr, 0);
        }
    }
    std::string address;

private:
    pid_t _pid = -1;
};

class MatchScenario : public testing::Test {
protected:
    void SetUp() override {
        dir = freshDirectory("flow-scenario");
        engine::FileUtils::getInstance()->setWritablePath(dir);
        ASSERT_TRUE(server.start(dir)) << "pendula-server did not start";
        ASSERT_TRUE(AppServiceWrapper::setServerOverride(server.address));
        MatchStarterMediator::setPlan({0, false, nullptr});
    }
    void TearDown() override {
        GameLayer::getStampWorker()->stop();
        Facade::destroyInstance();
        AppServiceWrapper::destroyInstance();
        AppServiceWrapper::setServerOverride("");
        engine::Director::getInstance()->end();
        Input::getInstance()->reset();
    }

    // Runs frames (giving the network time between them) until `done` or the frame budget is spent.
    template <typename Done>
    bool frames(int budget, Done done, bool realTime = true) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            engine::Director::getInstance()->mainLoop(kFrame);
            if (realTime) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    LevelMediator* level() const {
        return dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    }

    // A touch at a point of the design screen (y up), as the launcher delivers it in frame pixels.
    void touch(engine::EventTouch::EventCode phase, engine::Vec2 design) {
        const engine::Vec2 frame = engine::Director::getInstance()->convertToUI(design);
        engine::Director::getInstance()->getEventDispatcher()->dispatchTouches(phase, {0}, {frame});
    }

    // The run the server stored for level 0 (any player's but the seeds), read from its database.
    bool storedRun(std::optional<RunRecord>& run) const {
        std::string error, profile;
        std::unique_ptr<SqlConnection> db = SqlConnection::open(dir + "server.db", error);
        if (!db) return false;
        Store store(*db);
        return store.nearestRun(0, "", 0, run, profile) && run && !profile.empty();
    }

    std::string dir;
    ServerProcess server;
};

TEST_F(MatchScenario, LaunchLoginMatchAndTheRunGoesBackToTheServer) {
    GameApp app(PENDULA_PACKAGE_DIR);
    ASSERT_TRUE(app.applicationDidFinishLaunching());
    auto* recorder =
        new Recorder({"login_ok", "user_connect", "1101", "open_match", "rope_created", "force_applyed",
                      "add_player_score", "1102", "run_popup_menu", "set_level_winner", "1280"});
    Facade::getInstance()->registerMediator(recorder);

    // Login, the opponent request and the server's opponent open the level screen.
    const bool opened = frames(3000, [&] { return level() != nullptr; });
    ASSERT_TRUE(opened) << "no match was opened";
    // Nested sends are recorded before the notification that caused them: the opponent request goes out
    // while "user_connect" is handled, "open_match" arrives with the server's answer.
    const std::vector<std::string> start = recorder->names();
    auto at = [&start](const std::string& name) {
        return std::find(start.begin(), start.end(), name) - start.begin();
    };
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(start.front(), "login_ok");
    EXPECT_LT(at("1101"), at("user_connect"));
    EXPECT_LT(at("user_connect"), at("open_match"));
    EXPECT_LT(at("open_match"), static_cast<long>(start.size()));
    EXPECT_EQ(recorder->count("1101"), 1);
    LevelMediator* match = level();
    ASSERT_TRUE(match->isOnline());
    GameLayer* layer = match->getGameLayer();
    ASSERT_NE(layer, nullptr);
    ASSERT_NE(layer->getHero(), nullptr);
    EXPECT_TRUE(GameLayer::getStampWorker()->isRun());

    // A finger on the control panel shoots the rope, a drag pushes the hero.
    const b2Vec2 before = layer->getHero()->getBody()->GetPosition();
    using Phase = engine::EventTouch::EventCode;
    touch(Phase::Began, {320, 480});
    frames(
        30, [] { return false; }, false);
    for (int i = 1; i <= 8; ++i) {
        touch(Phase::Moved, {320.0f + 12.0f * i, 480});
        frames(
            2, [] { return false; }, false);
    }
    frames(
        30, [] { return false; }, false);
    touch(Phase::Ended, {416, 480});
    EXPECT_GE(recorder->count("rope_created"), 1);
    EXPECT_GE(recorder->count("force_applyed"), 1);
    const b2Vec2 after = layer->getHero()->getBody()->GetPosition();
    EXPECT_GT(b2Distance(before, after), 0.1f);

    // The autopilot plays the rest through the same input state until the match closes at 3 points.
    Autopilot pilot(layer);
    ASSERT_TRUE(frames(
        60 * 170,
        [&] {
            pilot.update(kFrame);
            return match->isFinished();
        },
        false))
        << "the match did not end; score " << match->getPlayerScore() << "-" << match->getEnemyScore();
    EXPECT_EQ(match->getPlayerScore(), 3);
    EXPECT_EQ(match->getWinner(), 1);

    auto* sent = dynamic_cast<engine::Dictionary*>(recorder->last("1102"));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->intForKey("level"), 0);
    EXPECT_EQ(sent->intForKey("score"), 3);
    EXPECT_GT(sent->intForKey("time"), 0);
    EXPECT_LT(sent->intForKey("time"), 180000);
    // The run is mirrored for the other side: every star it names is an enemy-side one.
    StampData* run = StampData::create();
    ASSERT_TRUE(run->fromJsonText(sent->stringForKey("worldDataJson")));
    const std::string text = sent->stringForKey("worldDataJson");
    EXPECT_EQ(text.find("_A\""), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("_B\""), std::string::npos);
    EXPECT_EQ(recorder->count("add_player_score"), 3);

    // The result popup opens over the level screen, filled with the winner.
    EXPECT_NE(Facade::getInstance()->retrieveMediator(PopupWinMenuMediator::NAME()), nullptr);
    auto* result = dynamic_cast<engine::Dictionary*>(recorder->last("set_level_winner"));
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(result->intForKey("winner"), 1);
    EXPECT_FALSE(result->boolForKey("isTraining", true));

    // The run reaches the server's store as it was sent.
    std::optional<RunRecord> stored;
    ASSERT_TRUE(frames(2000, [&] { return storedRun(stored); })) << "the server stored no run";
    EXPECT_EQ(stored->level, 0);
    EXPECT_EQ(stored->score, 3);
    EXPECT_EQ(stored->timeMs, sent->intForKey("time"));
    EXPECT_EQ(stored->world, text);

    // A tap on the result starts the next match, which the server answers.
    Facade::getInstance()->sendNotification("go_to_main_menu");
    auto* starter = dynamic_cast<MatchStarterMediator*>(
        Facade::getInstance()->retrieveMediator(MatchStarterMediator::NAME()));
    ASSERT_NE(starter, nullptr);
    EXPECT_EQ(starter->getMatchesStarted(), 1);
    ASSERT_TRUE(frames(3000, [&] {
        return starter->getMatchesStarted() == 2 && level() && level()->isOnline();
    })) << "no second match";
    EXPECT_EQ(recorder->count("1101"), 2);
    EXPECT_EQ(Facade::getInstance()->retrieveMediator(PopupWinMenuMediator::NAME()), nullptr);
}

}  // namespace
