/*
 * Drives the whole game from a test: starts a server process, launches the app, steps its main
 * loop and feeds it touches and keys. SetUp prepares the writable directory and silent audio, then
 * the test calls startGame, which launches the app and registers the recorder. Input goes through
 * the Director's event dispatcher, and frames advances the loop until a condition holds. The
 * accessors look screens and proxies up in the facade on each call, so they follow a screen being
 * replaced.
 */
#include "GameRoad.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/app/Director.h"
#include "engine/audio/AudioEngine.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Node.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"

// The child sends its output to a log, and port 0 leaves the choice of port to the system, so the
// parent learns the address by polling that log. 200 tries 25 ms apart give the server about 5
// seconds before this returns false.
bool ServerProcess::start(const std::string& dir) {
    const std::string log = dir + "server.log";
    _pid = fork();
    if (_pid == 0) {
        const std::string db = dir + "server.db";
        const std::string config = std::string(PENDULA_PACKAGE_DIR) + "/config.json";
        // _exit skips the exit handlers inherited from the test program; a plain exit here would
        // run the one that deletes the scratch directories.
        if (!freopen(log.c_str(), "w", stdout)) _exit(126);
        // The matches here run on fixed steps, faster than the wall clock: no match clock.
        execl(PENDULA_SERVER, PENDULA_SERVER, "--match-slack-ms", "3600000", "--bind", "127.0.0.1", "--port", "0",
              "--db", db.c_str(), "--config",
              config.c_str(), static_cast<char*>(nullptr));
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

ServerProcess::~ServerProcess() {
    // _pid is -1 before a start or after a failed fork, and kill with -1 would signal every
    // process it may reach. The wait reaps the child.
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
}

void GameRoad::SetUp() {
    dir = freshDirectory("flow-road");
    engine::FileUtils::getInstance()->setWritablePath(dir);
    engine::AudioEngine::setInstance(std::make_unique<engine::NullAudioEngine>());
}

void GameRoad::startGame(const std::string& server) {
    ASSERT_TRUE(AppServiceWrapper::setServerOverride(server));
    engine::Director::getInstance()->setFrameSize({640, 960});
    app = std::make_unique<GameApp>(PENDULA_PACKAGE_DIR);
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    // The recorder joins after the launch, so notifications sent during start-up are not in its
    // list.
    listen();
}

void GameRoad::TearDown() {
    Facade::destroyInstance();
    app.reset();
    AppServiceWrapper::destroyInstance();
    AppServiceWrapper::setServerOverride("");
    engine::Director::getInstance()->end();
    engine::AudioEngine::setInstance(nullptr);
    // This static outlives the screens, so it is put back by hand for the next test.
    MainMenuMediator::_currentLevel = -1;
    std::system(("rm -rf '" + dir + "'").c_str());
}

void GameRoad::listen() {
    recorder = new Recorder({"open_game_tutorial", "open_main_menu", "run_main_menu", "go_to_match", "1101",
                             "open_match", "run_level_scene", "1102", "1280", "run_popup_menu",
                             "set_level_winner", "go_to_main_menu", "user_connect", "play_sound",
                             "play_background", "play_game", "run_game_tutorial", "run_menu_tutorial"});
    Facade::getInstance()->registerMediator(recorder);
}

void GameRoad::rebuildMainScene() {
    Facade::getInstance()->sendNotification("run_main_scene");
    // The scene command drops every mediator, the recorder too: listen again.
    listen();
}

// The last check after the loop lets a condition met by the final frame count. With a budget of 0
// it only evaluates `done`.
bool GameRoad::frames(int budget, const std::function<bool()>& done, bool realTime) {
    for (int i = 0; i < budget; ++i) {
        if (done()) return true;
        engine::Director::getInstance()->mainLoop(kFrame);
        if (realTime) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
}

void GameRoad::wait(int count) {
    // The condition never holds, so the whole count is run, without sleeping.
    frames(count, [] { return false; }, false);
}

void GameRoad::touchAt(int phase, const engine::Vec2& world) {
    // Converts the point with y up into the interface coordinates that the touch event carries.
    const engine::Vec2 frame = engine::Director::getInstance()->convertToUI(world);
    engine::Director::getInstance()->getEventDispatcher()->dispatchTouches(
        static_cast<engine::EventTouch::EventCode>(phase), {0}, {frame});
}

void GameRoad::tapAt(const engine::Vec2& world) {
    touchAt(static_cast<int>(engine::EventTouch::EventCode::Began), world);
    // A frame runs between press and lift, so the game steps once with the finger down, and
    // another follows the lift.
    engine::Director::getInstance()->mainLoop(kFrame);
    touchAt(static_cast<int>(engine::EventTouch::EventCode::Ended), world);
    engine::Director::getInstance()->mainLoop(kFrame);
}

engine::Vec2 GameRoad::centreOf(engine::Node* node) {
    if (!node) return {};
    const engine::Size size = node->getContentSize();
    // The middle is taken in the node's own space and then converted, so scale and position of its
    // parents are included. A null node gives the origin.
    return node->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f});
}

void GameRoad::tap(engine::Node* node) {
    // A failed assertion leaves only this helper; the calling test goes on with the failure
    // recorded.
    ASSERT_NE(node, nullptr);
    tapAt(centreOf(node));
}

void GameRoad::pressBack() {
    engine::Director::getInstance()->getEventDispatcher()->dispatchKey(static_cast<engine::KeyCode>(6), true);
    engine::Director::getInstance()->getEventDispatcher()->dispatchKey(static_cast<engine::KeyCode>(6), false);
}

MainMenuMediator* GameRoad::menu() const {
    // The cast passes null through, so a screen that is not registered comes back as null.
    return dynamic_cast<MainMenuMediator*>(Facade::getInstance()->retrieveMediator(MainMenuMediator::NAME()));
}

LoadingScreenMediator* GameRoad::curtain() const {
    return dynamic_cast<LoadingScreenMediator*>(
        Facade::getInstance()->retrieveMediator(LoadingScreenMediator::NAME()));
}

LevelMediator* GameRoad::level() const {
    return dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
}

UserDataProxy* GameRoad::profile() const {
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}

Settings* GameRoad::settings() const {
    auto* proxy = dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
    return proxy ? proxy->getSettings() : nullptr;
}

engine::NullAudioEngine* GameRoad::audio() const {
    return dynamic_cast<engine::NullAudioEngine*>(engine::AudioEngine::getInstance());
}

bool GameRoad::loggedIn() const {
    return AppServiceWrapper::getInstance()->isLoggedIn();
}

bool GameRoad::played(const std::string& name) const {
    engine::NullAudioEngine* sounds = audio();
    if (!sounds) return false;
    // Matches any part of the path, so "win" would also find "window.mp3".
    for (const engine::NullAudioEngine::Played& entry : sounds->played())
        if (entry.path.find(name) != std::string::npos) return true;
    return false;
}

bool GameRoad::curtainSettled() const {
    // False as well while no curtain is registered, so waiting on this also waits for the curtain
    // to appear.
    return curtain() && !curtain()->isAnimating();
}
