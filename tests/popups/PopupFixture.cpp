/*
 * Runs the whole game inside the test process, without real input or a wall clock, so that tests
 * can open popups and look at the result. launch() stores settings and a server address in a
 * directory of the test's own, starts the app on them and steps frames until the main menu is up;
 * only then do taps, popups and lookups make sense. Recorder keeps the notifications sent from
 * then on, and ServerProcess runs a server as a child process whose address can be passed to
 * launch(). shutDown() has to come before another launch().
 */
#include "PopupFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "engine/app/Director.h"
#include "engine/base/Value.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"

// The vector holds pointers, not copies of the names, so they must outlive the recorder; launch()
// passes string literals.
Recorder::Recorder(std::vector<const char*> names) : Mediator("Recorder"), _names(std::move(names)) {}

Recorder::~Recorder() {
    clear();
}

void Recorder::handleNotification(Notification* n) {
    // The sender may drop its reference once the notification is handled, so each body is retained
    // here and released in clear(). A notification without a body is stored with null.
    if (n->getBody()) n->getBody()->retain();
    _entries.emplace_back(n->getName(), n->getBody());
}

int Recorder::count(const std::string& name) const {
    int n = 0;
    for (const auto& entry : _entries) n += entry.first == name;
    return n;
}

// Searches from the newest entry back. Null means either that the name never came or that it came
// last without a body; count() tells the two apart. The result is borrowed and may not be used
// after clear().
engine::Ref* Recorder::last(const std::string& name) const {
    for (auto it = _entries.rbegin(); it != _entries.rend(); ++it)
        if (it->first == name) return it->second;
    return nullptr;
}

void Recorder::clear() {
    for (auto& entry : _entries)
        if (entry.second) entry.second->release();
    _entries.clear();
}

// Starts the server on port 0, which lets the system choose a free port, so the address can only
// be learned from the server's log. The parent polls that log up to 400 times, 25 ms apart, about
// ten seconds, and returns false if the line never appears.
bool ServerProcess::start(const std::string& dir) {
    const std::string log = dir + "server.log";
    _pid = fork();
    if (_pid == 0) {
        const std::string db = dir + "server.db";
        const std::string config = std::string(PENDULA_PACKAGE_DIR) + "/config.json";
        if (!freopen(log.c_str(), "w", stdout)) _exit(126);
        // The matches here run on fixed steps, faster than the wall clock: no match clock.
        execl(PENDULA_SERVER, PENDULA_SERVER, "--match-slack-ms", "3600000", "--bind", "127.0.0.1", "--port", "0",
              "--db", db.c_str(), "--config",
              config.c_str(), static_cast<char*>(nullptr));
        // Reached only when execl fails. The child must leave by _exit, or it would go on as a
        // second copy of the test runner.
        _exit(127);
    }
    const std::regex listening(R"(listening on ([0-9.]+:[0-9]+))");
    for (int i = 0; i < 400; ++i) {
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
    // The check matters: kill() with 0 or -1 would signal a whole group of processes, not one
    // child. Waiting afterwards reaps the child and makes sure it has ended.
    if (_pid > 0) {
        kill(_pid, SIGTERM);
        waitpid(_pid, nullptr, 0);
    }
}

void PopupFixture::SetUp() {
    // Process id and test name keep parallel runs apart. The trailing slash is needed, as file
    // names are appended to dir directly.
    dir = testing::TempDir() + "popups-" + std::to_string(::getpid()) + "-" +
          testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
}

void PopupFixture::TearDown() {
    shutDown();
    std::system(("rm -rf '" + dir + "'").c_str());
}

// Does nothing when no app runs, so TearDown() can follow a test that already shut down. The
// game's singletons go before the Director and the app. Pointers to nodes, mediators or the
// recorder must not be used afterwards.
void PopupFixture::shutDown() {
    if (!app) return;
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    TextUtil::destroyInstance();
    engine::Director::getInstance()->end();
    delete app;
    app = nullptr;
    recorder = nullptr;
}

void PopupFixture::launch(const std::string& server, const std::string& language, float frameWidth,
                          float frameHeight) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(dir);
    files->setSearchPaths({});
    files->setResourceRoot(PENDULA_PACKAGE_DIR);
    ASSERT_TRUE(GameConfig::shared().loadFromFile(std::string(PENDULA_PACKAGE_DIR) + "/" + GameConfig::kFileName));
    {
        // Settings of an earlier run: the tutorial was seen, the language chosen.
        auto* stored = new SettingsProxy();
        stored->retain();
        // Loading before changing keeps the other settings that an earlier launch of the same test
        // has stored.
        stored->load();
        stored->getSettings()->setTutorialSeen(true);
        stored->getSettings()->setLanguage(language);
        ASSERT_TRUE(stored->save());
        stored->release();
    }
    // The server address file, as a player's earlier run left it (a launcher override would keep the account
    // in memory only, and a restart must find what this run stored).
    engine::ValueMap address;
    address["urlLoginCurrent"] = engine::Value("http://" + server + "/hollow-finch/login");
    address["urlWCSCurrent"] = engine::Value("ws://" + server + "/hollow-finch/wsc");
    ASSERT_TRUE(files->writeValueMapToFile(address, dir + "server.bin"));
    // Without a positive height the frame gets the proportion 2:3, so a width of 480 gives 480 x
    // 720.
    engine::Director::getInstance()->setFrameSize({frameWidth, frameHeight > 0 ? frameHeight : frameWidth * 1.5f});
    app = new GameApp(PENDULA_PACKAGE_DIR);
    ASSERT_TRUE(app->applicationDidFinishLaunching());
    // Registered after the app has started, so notifications sent during start-up are not
    // recorded.
    recorder = new Recorder({"lock_main_menu_buttons", "unlock_main_menu_buttons", "1103", "1280", "1281", "3281",
                             "update_name", "run_menu_tutorial", "set_rating_data", "updated_user_data",
                             "close_all_popup_menu", "play_sound"});
    Facade::getInstance()->registerMediator(recorder);
    ASSERT_TRUE(framesUntil(600, [this] { return mediator(MainMenuMediator::NAME()) != nullptr; }))
        << "the main menu did not open";
    // Let the curtain open so nothing covers the menu.
    frames(90);
}

void PopupFixture::step(bool realTime) {
    // Each step advances the game by 1/60 s, however long it really took. With realTime the short
    // sleep gives the server and other threads a chance to run between frames.
    engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    if (realTime) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

// Takes a world point, as convertToWorldSpace() gives it, and converts it for the dispatcher.
// Press and release come at the same place with no frame between; callers run frames themselves to
// see the effect.
void PopupFixture::tap(const engine::Vec2& point) {
    engine::Director* director = engine::Director::getInstance();
    const engine::Vec2 frame = director->convertToUI(point);
    director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {frame});
    director->getEventDispatcher()->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {frame});
}

void PopupFixture::tapNode(engine::Node* node) {
    ASSERT_NE(node, nullptr);
    const engine::Size size = node->getContentSize();
    tap(node->convertToWorldSpace({size.width / 2, size.height / 2}));
}

void PopupFixture::openPopup(int id) {
    Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(id));
    // One second of game time for the popup to open before the caller looks at it.
    frames(60);
}

void PopupFixture::backKey() {
    Facade::getInstance()->sendNotification("key_press", engine::Integer::create(6));
}

Mediator* PopupFixture::mediator(const char* name) const {
    return Facade::getInstance()->retrieveMediator(name);
}

UserDataProxy* PopupFixture::profile() const {
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}

SettingsProxy* PopupFixture::settings() const {
    return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
}

// Returns a descendant at any depth, or null when root is null or nothing matches. Returning true
// from the callback stops the walk. The name becomes part of a search pattern, so special
// characters in it would not be taken literally.
engine::Node* PopupFixture::find(engine::Node* root, const std::string& name) {
    engine::Node* found = nullptr;
    if (root)
        root->enumerateChildren("//" + name, [&found](engine::Node* node) {
            found = node;
            return true;
        });
    return found;
}

bool PopupFixture::bubbleShows(const std::string& text) const {
    engine::Node* scene = BubbleWidget::getMainScene();
    if (!scene) return false;
    for (engine::Node* child : scene->getChildren()) {
        auto* bubble = dynamic_cast<BubbleWidget*>(child);
        // A bubble whose body still runs an action does not count, so callers run some frames
        // after the tap first. The text must match exactly.
        if (bubble && bubble->getBody()->getNumberOfRunningActions() == 0 && bubble->getLabel()->getString() == text)
            return true;
    }
    return false;
}
