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
#include "game/screens/popups/PopupWinMenuMediator.h"
#include "game/level/Autopilot.h"
#include "engine/ui/Text.h"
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

// A won and a lost online match on level 0 against the local server, played by the autopilot in the window
// at fixed steps (the lost one: the autopilot scores once, then lets go). After the server's answer to each,
// the result card's gold and rings are what the profile gained over the match (the server's figures), and the
// menu shows the same gold. The cards are saved as card_win.png and card_loss.png.
TEST_F(ScreensWindow, ResultCardShowsWhatTheProfileGainedAfterAWinAndALoss) {
    ScreenTour tour;
    auto settled = [] { return curtain() && !curtain()->isAnimating(); };
    auto level = [] { return dynamic_cast<LevelMediator*>(facade()->retrieveMediator(LevelMediator::NAME())); };
    auto card = [] {
        return dynamic_cast<PopupWinMenuMediator*>(facade()->retrieveMediator(PopupWinMenuMediator::NAME()));
    };
    auto user = [] {
        return dynamic_cast<UserDataProxy*>(facade()->retrieveProxy(UserDataProxy::NAME()))->getUserData();
    };
    struct Match {
        int goldBefore = 0, ringsBefore = 0, winner = 0, score = 0;
        int goldAfter = 0, ringsAfter = 0;
        std::string cardGold = "<none>", cardRings = "<none>", menuGold;
    };
    Match matches[2];
    std::unique_ptr<Autopilot> pilot;
    int pointsToPlay = 3;
    // The label of a card item of the gold and rings row ("<none>" when the item is not in the row).
    auto item = [](engine::Node* root, const char* name) -> std::string {
        engine::Node* found = nullptr;
        root->enumerateChildren(std::string("//") + name, [&found](engine::Node* n) {
            found = n;
            return true;
        });
        for (engine::Node* up = found; up; up = up->getParent())
            if (!up->isVisible()) return "<none>";
        if (!found) return "<none>";
        auto* label = dynamic_cast<engine::ui::Text*>(found->getChildByName("goldLabel"));
        return label ? label->getString() : "<none>";
    };
    auto quit = [] {
        SDL_Event event{};
        event.type = SDL_QUIT;
        SDL_PushEvent(&event);
    };
    for (int m = 0; m < 2; ++m) {
        Match& match = matches[m];
        const int points = m == 0 ? 3 : 1;
        tour.steps.push_back({[&] { return menu() && settled() && AppServiceWrapper::getInstance()->isLoggedIn(); },
                              [] {
                                  engine::Dictionary* body = engine::Dictionary::create();
                                  body->setObject(engine::Integer::create(0), "level");
                                  facade()->sendNotification("go_to_match", body);
                              },
                              ""});
        tour.steps.push_back({[&] { return curtain()->getAnimation() == "in" && settled(); },
                              [] { tap(curtain()->getPlayButton().getNode()); }, ""});
        tour.steps.push_back({[&] { return level() && level()->getGameLayer(); },
                              [&, points] {
                                  match.goldBefore = user()->getMoney();
                                  match.ringsBefore = user()->getRings(0);
                                  pilot = std::make_unique<Autopilot>(level()->getGameLayer());
                                  pointsToPlay = points;
                              },
                              ""});
        // The autopilot plays until it has its points, then the hero hangs on; the match runs to its end.
        tour.steps.push_back({[&] {
                                  LevelMediator* screen = level();
                                  if (!screen || screen->isFinished()) return true;
                                  if (pilot && screen->getPlayerScore() >= pointsToPlay) {
                                      pilot.reset();
                                      screen->getSession().getInput().reset();
                                  }
                                  if (pilot) pilot->update(1.0f / 60.0f);
                                  return false;
                              },
                              [&] {
                                  pilot.reset();
                                  match.winner = level() ? level()->getWinner() : 0;
                                  match.score = level() ? level()->getPlayerScore() : 0;
                              },
                              ""});
        // The server's answer to the match's profile replaces the profile.
        auto answered = std::make_shared<std::function<bool()>>(after(60));
        tour.steps.push_back({[&, answered] { return card() && !user()->getNeedUpdate() && (*answered)(); },
                              [&] {
                                  match.goldAfter = user()->getMoney();
                                  match.ringsAfter = user()->getRings(0);
                                  match.cardGold = item(card()->getContent(), "winPanel");
                                  match.cardRings = item(card()->getContent(), "scorePanel");
                              },
                              m == 0 ? "card_win" : "card_loss"});
        tour.steps.push_back({[] { return true; }, [&] { tap(card()->getContent()); }, ""});
        tour.steps.push_back({[&] { return menu() && settled(); },
                              [&] { match.menuGold = menu()->getGoldLabel()->getString(); }, ""});
    }
    tour.steps.push_back({[] { return true; }, quit, ""});

    engine::DesktopOptions options;
    // Fixed steps as fast as the machine draws them: the lost match runs until the opponent's third point.
    options.screenshotFile = dir + "unused.png";
    options.frames = 60 * 60 * 30;
    options.width = 320;
    options.height = 480;
    const int code = engine::runDesktop(tour, options);
    ASSERT_EQ(code, 0);
    ASSERT_EQ(tour.done, tour.steps.size()) << "the tour stopped at step " << tour.done;

    const std::filesystem::path out = std::filesystem::path(PENDULA_SHOTS_DIR);
    std::filesystem::create_directories(out);
    for (const auto& [name, image] : tour.shots)
        EXPECT_TRUE(engine::writePng((out / (name + ".png")).string(), image.width, image.height, image.rgba));

    const Match& won = matches[0];
    const Match& lost = matches[1];
    ASSERT_EQ(won.winner, 1);
    ASSERT_EQ(won.score, 3);
    ASSERT_EQ(lost.winner, 2) << "the opponent did not win the second match";
    ASSERT_EQ(lost.score, 1);
    for (const Match* match : {&won, &lost}) {
        SCOPED_TRACE(match == &won ? "won" : "lost");
        const int gold = match->goldAfter - match->goldBefore;
        const int rings = match->ringsAfter - match->ringsBefore;
        // The server paid the points' gold (and 50 for a win) and a ring a point, won or lost.
        EXPECT_EQ(gold, match->score * 10 + (match->winner == 1 ? 50 : 0));
        EXPECT_EQ(rings, match->score);
        EXPECT_EQ(match->cardGold, std::to_string(gold));
        EXPECT_EQ(match->cardRings, std::to_string(rings));
        EXPECT_EQ(match->menuGold, std::to_string(match->goldAfter));
    }
    // Each card is drawn: the gold figures in the row below the panels.
    for (const char* shot : {"card_win", "card_loss"}) {
        ASSERT_TRUE(tour.shots.count(shot)) << shot;
        EXPECT_GT(share(tour.shots[shot], 0.25, 0.65, 0.75, 0.85, goldish), 0.001) << shot;
    }
}

}  // namespace
