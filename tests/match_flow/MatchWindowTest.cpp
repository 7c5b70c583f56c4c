// A training match in the real window (SDL's offscreen driver): the autopilot plays it to 3 points through
// the input state, and the last frame shows the result popup over the faded level screen.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "FlowSupport.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/Autopilot.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"

namespace {

// The game with the tutorial seen, a training match asked for from the main menu through the pre-match
// screen's check box, and the autopilot at the controls of the match.
class PilotedGame : public GameApp {
public:
    PilotedGame() : GameApp(PENDULA_PACKAGE_DIR) {}
    // The scheduled callback captures this, so it is removed here; otherwise the scheduler would
    // keep a call into a destroyed game.
    ~PilotedGame() override { engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

    bool applicationDidFinishLaunching() override {
        if (!GameApp::applicationDidFinishLaunching()) return false;
        Facade* f = Facade::getInstance();
        // The tutorial flag is set before "run_main_scene" goes out, so whatever that note starts
        // already finds it set.
        if (auto* settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME())))
            settings->getSettings()->setTutorialSeen(true);
        f->sendNotification("run_main_scene");
        engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, -1,
                                                                        [this](float dt) { step(dt); });
        return true;
    }

    // Latched: once step() sets it, nothing clears it.
    bool finished = false;
    // Refreshed on every step rather than latched, so after the loop it tells whether the popup
    // was registered at the last step.
    bool popupShown = false;

private:
    // Until a level screen is registered, each step works the menus; from then on it passes dt to
    // the autopilot until the match is finished.
    void step(float dt) {
        auto* level =
            dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
        // Read before the early returns below, so it stays current after the match has finished,
        // which is when the result popup matters.
        popupShown = Facade::getInstance()->retrieveMediator(PopupWinMenuMediator::NAME()) != nullptr;
        if (!level) {
            askForTraining();
            return;
        }
        // The screen can be registered before it has a game layer, and the autopilot is built on
        // that layer.
        if (!level->getGameLayer()) return;
        if (level->isFinished()) {
            finished = true;
            _pilot.reset();
            return;
        }
        if (!_pilot) _pilot = std::make_unique<Autopilot>(level->getGameLayer());
        _pilot->update(dt);
    }
    // Once the menu stands: the pre-match screen, the training check box, then play.
    void askForTraining() {
        Facade* f = Facade::getInstance();
        auto* curtain = dynamic_cast<LoadingScreenMediator*>(f->retrieveMediator(LoadingScreenMediator::NAME()));
        // Checked again before each of the three requests, so none is made while the curtain is
        // still moving.
        if (!curtain || curtain->isAnimating() || !f->retrieveMediator(MainMenuMediator::NAME())) return;
        if (_asked == 0) {
            engine::Dictionary* body = engine::Dictionary::create();
            body->setObject(engine::Integer::create(0), "level");
            f->sendNotification("go_to_match", body);
        } else if (_asked == 1) {
            tap(curtain->getLocalCheckBox().getNode());
        } else if (_asked == 2) {
            tap(curtain->getPlayButton().getNode());
        }
        // One request per call: the next one waits for a later step. Past 2 the counter still
        // grows, but no branch matches.
        ++_asked;
    }
    static void tap(engine::Node* node) {
        if (!node) return;
        const engine::Size size = node->getContentSize();
        // The node's middle goes from its own space to world space, then to the UI coordinates in
        // which touches are dispatched.
        const engine::Vec2 frame = engine::Director::getInstance()->convertToUI(
            node->convertToWorldSpace(engine::Vec2{size.width * 0.5f, size.height * 0.5f}));
        engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
        // The same touch id and the same point for both events make a tap, not a drag.
        events->dispatchTouches(engine::EventTouch::EventCode::Began, {0}, {frame});
        events->dispatchTouches(engine::EventTouch::EventCode::Ended, {0}, {frame});
    }
    std::unique_ptr<Autopilot> _pilot;
    int _asked = 0;
};

TEST(MatchWindow, TrainingMatchEndsWithTheResultOverTheLevel) {
    // SDL reads this when its video starts, so it must be set before runDesktop().
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    engine::FileUtils::getInstance()->setWritablePath(freshDirectory("flow-window"));
    ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:1"));

    engine::DesktopOptions options;
    options.screenshotFile = (std::filesystem::temp_directory_path() / "pendula-match-result.png").string();
    // 2400 frames, or 40 seconds at 60 frames a second, in which the menus, the match and the
    // popup must all fit.
    options.frames = 60 * 40;
    bool finished = false, popupShown = false;
    int code;
    {
        // The inner block destroys the game, and so unschedules its update, before the singletons
        // below go; the flags are copied out first.
        PilotedGame game;
        code = engine::runDesktop(game, options);
        finished = game.finished;
        popupShown = game.popupShown;
    }
    // Torn down before the assertions, since a failed ASSERT leaves the test at once and would
    // skip it.
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    AppServiceWrapper::setServerOverride("");
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(finished) << "the autopilot did not finish the match";
    ASSERT_TRUE(popupShown);

    SDL_Surface* loaded = IMG_Load(options.screenshotFile.c_str());
    // Removed before the check, so a picture that fails to load leaves no file behind.
    std::filesystem::remove(options.screenshotFile);
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // RGBA32 fixes the byte order as red, green, blue, alpha on any machine, which the indexes
    // p[0] to p[2] rely on.
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    // The winner's "WIN" is bright green on the player's panel (left half), and nowhere on the enemy's.
    auto greens = [image](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < image->h; ++y)
            for (int x = x0; x < x1; ++x) {
                // Rows are stepped by pitch, since a row may be padded beyond its width times 4
                // bytes.
                const Uint8* p = static_cast<const Uint8*>(image->pixels) + y * image->pitch + x * 4;
                // Adds 1 for a match: (90, 230, 60) counts, while white does not, its red and blue
                // being too high.
                n += p[1] > 200 && p[0] < 170 && p[2] < 170;
            }
        return n;
    };
    // x1 is excluded, so the halves share no column.
    const int left = greens(0, image->w / 2), right = greens(image->w / 2, image->w);
    SDL_FreeSurface(image);
    EXPECT_GT(left, 200);
    // Relative to the left count: with 400 green pixels there, at most 99 may be on the right.
    EXPECT_LT(right, left / 4);
}

}  // namespace
