// The screens in the real window (SDL's offscreen driver) with a pendula-server on loopback: the main menu,
// the pre-match screen closed and searching, the first frame of the match and the connection screen, each
// saved as a PNG in the build tree (screens/*.png) for people to look at, and checked for what must show.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameRoad.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/PngFile.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/level/PanZoomLayer.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/ConnectionMenuMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "protocol/UserData.h"

namespace {

using Image = engine::GLRenderer::Image;

// The game walked through its screens by a script of steps, one frame at a time; each step waits for its
// condition, then acts (and may ask for the frame to be saved under a name).
class ScreenTour : public GameApp {
public:
    struct Step {
        std::function<bool()> ready;
        std::function<void()> act;
        std::string shot;  // saved after `act` when not empty
    };

    ScreenTour() : GameApp(PENDULA_PACKAGE_DIR) {}
    ~ScreenTour() override { engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

    bool applicationDidFinishLaunching() override {
        if (!GameApp::applicationDidFinishLaunching()) return false;
        Facade* f = Facade::getInstance();
        if (auto* settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME())))
            settings->getSettings()->setTutorialSeen(true);
        f->sendNotification("run_main_scene");
        engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, -1, [this](float) { step(); });
        return true;
    }

    std::vector<Step> steps;
    std::map<std::string, Image> shots;
    size_t done = 0;

private:
    void step() {
        // A step whose condition never comes true ends the window instead of spinning until ctest's timeout;
        // the test then names the step.
        if (std::chrono::steady_clock::now() - _started > std::chrono::seconds(kTourSeconds)) {
            SDL_Event event{};
            event.type = SDL_QUIT;
            SDL_PushEvent(&event);
            return;
        }
        if (done >= steps.size() || _waiting) return;
        Step& next = steps[done];
        if (!next.ready()) return;
        if (next.act) next.act();
        ++done;
        if (next.shot.empty()) return;
        auto* renderer = dynamic_cast<engine::GLRenderer*>(engine::Director::getInstance()->getRenderer());
        if (!renderer) return;
        _waiting = true;
        const std::string name = next.shot;
        renderer->captureNextFrame([this, name](const Image& image) {
            shots[name] = image;
            _waiting = false;
        });
    }
    static constexpr int kTourSeconds = 240;
    bool _waiting = false;
    std::chrono::steady_clock::time_point _started = std::chrono::steady_clock::now();
};

Facade* facade() {
    return Facade::getInstance();
}

LoadingScreenMediator* curtain() {
    return dynamic_cast<LoadingScreenMediator*>(facade()->retrieveMediator(LoadingScreenMediator::NAME()));
}

MainMenuMediator* menu() {
    return dynamic_cast<MainMenuMediator*>(facade()->retrieveMediator(MainMenuMediator::NAME()));
}

void tap(engine::Node* node) {
    if (!node) return;
    const engine::Size size = node->getContentSize();
    const engine::Vec2 frame = engine::Director::getInstance()->convertToUI(
        node->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f}));
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    events->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {frame});
    events->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {frame});
}

// A condition that holds after it has been asked `frames` times (frames to let an animation show).
std::function<bool()> after(int frames) {
    auto left = std::make_shared<int>(frames);
    return [left] { return --*left <= 0; };
}

// Share of the pixels in a box (fractions of the image) that `match` accepts.
double share(const Image& image, double x0, double y0, double x1, double y1,
             const std::function<bool(const uint8_t*)>& match) {
    int hits = 0, all = 0;
    for (int y = static_cast<int>(y0 * image.height); y < static_cast<int>(y1 * image.height); ++y)
        for (int x = static_cast<int>(x0 * image.width); x < static_cast<int>(x1 * image.width); ++x) {
            hits += match(&image.rgba[static_cast<size_t>((y * image.width + x) * 4)]);
            ++all;
        }
    return all ? static_cast<double>(hits) / all : 0.0;
}

bool goldish(const uint8_t* p) {
    return p[0] > 200 && p[1] > 150 && p[2] < 120;
}

bool bright(const uint8_t* p) {
    return p[0] + p[1] + p[2] > 600;
}

class ScreensWindow : public testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
        dir = freshDirectory("flow-screens");
        engine::FileUtils::getInstance()->setWritablePath(dir);
        ASSERT_TRUE(server.start(dir)) << "pendula-server did not start";
        ASSERT_TRUE(AppServiceWrapper::setServerOverride(server.address));
        MainMenuMediator::_currentLevel = -1;
    }
    void TearDown() override {
        Facade::destroyInstance();
        AppServiceWrapper::destroyInstance();
        AppServiceWrapper::setServerOverride("");
        MainMenuMediator::_currentLevel = -1;
        std::system(("rm -rf '" + dir + "'").c_str());
    }
    std::string dir;
    ServerProcess server;
};

TEST_F(ScreensWindow, MenuPreMatchSearchMatchAndConnectionScreens) {
    ScreenTour tour;
    auto settled = [] { return curtain() && !curtain()->isAnimating(); };
    auto level = [] { return facade()->retrieveMediator(LevelMediator::NAME()) != nullptr; };
    auto quit = [] {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    };
    auto wait = after(100);
    tour.steps = {
        // The menu once logged in, the curtain open and the page zoomed onto its current star.
        {[&] { return menu() && settled() && AppServiceWrapper::getInstance()->isLoggedIn() && wait(); }, nullptr,
         "main_menu"},
        // Gold enough for every boost, so that none is greyed.
        {[] { return true; },
         [] {
             auto* profile = dynamic_cast<UserDataProxy*>(facade()->retrieveProxy(UserDataProxy::NAME()));
             if (profile) profile->getUserData()->setMoney(5000);
             tap(menu()->getPlayButton().getNode());
         },
         ""},
        {[&] { return curtain()->getAnimation() == "in" && settled(); }, nullptr, "prematch"},
        {[] { return true; }, [] { tap(curtain()->getPlayButton().getNode()); }, ""},
        {after(10), nullptr, "prematch_search"},
        {level, nullptr, "match_first_frame"},
        {after(60), nullptr, "match"},
        {[] { return true; }, [] { facade()->sendNotification("go_to_main_menu"); }, ""},
        {[&] { return menu() && settled(); }, [] { facade()->sendNotification("run_connection_menu"); }, ""},
        {after(20), nullptr, "connection"},
        {[] { return true; }, quit, ""},
    };
    engine::DesktopOptions options;
    const int code = engine::runDesktop(tour, options);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(tour.done, tour.steps.size()) << "the tour stopped at step " << tour.done;

    const std::filesystem::path out = std::filesystem::path(PENDULA_SHOTS_DIR);
    std::filesystem::create_directories(out);
    for (const auto& [name, image] : tour.shots) {
        SCOPED_TRACE(name);
        ASSERT_EQ(image.width, options.width);
        ASSERT_EQ(image.height, options.height);
        EXPECT_TRUE(engine::writePng((out / (name + ".png")).string(), image.width, image.height, image.rgba));
    }
    ASSERT_EQ(tour.shots.size(), 6u);
    // The menu: gold figures at the top right, a lit constellation in the middle.
    EXPECT_GT(share(tour.shots["main_menu"], 0.75, 0.0, 1.0, 0.12, goldish), 0.01);
    EXPECT_GT(share(tour.shots["main_menu"], 0.1, 0.2, 0.9, 0.75, bright), 0.001);
    // The pre-match screen: the boosts' gold prices over the closed curtain.
    EXPECT_GT(share(tour.shots["prematch"], 0.0, 0.3, 1.0, 0.5, goldish), 0.001);
    // Searching: the search label under the still closed curtain's edge.
    auto light = [](const uint8_t* p) { return p[0] + p[1] + p[2] > 400; };
    EXPECT_LT(share(tour.shots["prematch"], 0.15, 0.53, 0.85, 0.58, light), 0.001);
    EXPECT_GT(share(tour.shots["prematch_search"], 0.15, 0.53, 0.85, 0.58, light), 0.01);
    // The connection screen differs from the menu it replaced.
    EXPECT_NE(tour.shots["connection"].rgba, tour.shots["main_menu"].rgba);
}

}  // namespace
