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
#include "engine/io/FileUtils.h"
#include "engine/render/DesktopLoop.h"
#include "game/core/Facade.h"
#include "game/core/launch/GameApp.h"
#include "game/core/launch/MatchStarterMediator.h"
#include "game/level/Autopilot.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/LevelMediator.h"
#include "game/match/PopupWinMenuMediator.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"

namespace {

// The game with the autopilot at the controls of every match it opens.
class PilotedGame : public GameApp {
public:
    PilotedGame() : GameApp(PENDULA_PACKAGE_DIR) {}
    ~PilotedGame() override { engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

    bool applicationDidFinishLaunching() override {
        if (!GameApp::applicationDidFinishLaunching()) return false;
        engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, -1,
                                                                        [this](float dt) { step(dt); });
        return true;
    }

    bool finished = false;
    bool popupShown = false;

private:
    void step(float dt) {
        auto* level =
            dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
        popupShown = Facade::getInstance()->retrieveMediator(PopupWinMenuMediator::NAME()) != nullptr;
        if (!level || !level->getGameLayer()) return;
        if (level->isFinished()) {
            finished = true;
            _pilot.reset();
            return;
        }
        if (!_pilot) _pilot = std::make_unique<Autopilot>(level->getGameLayer());
        _pilot->update(dt);
    }
    std::unique_ptr<Autopilot> _pilot;
};

TEST(MatchWindow, TrainingMatchEndsWithTheResultOverTheLevel) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    engine::FileUtils::getInstance()->setWritablePath(freshDirectory("flow-window"));
    ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:1"));
    MatchStarterMediator::setPlan({0, true, nullptr});

    engine::DesktopOptions options;
    options.screenshotFile = (std::filesystem::temp_directory_path() / "pendula-match-result.png").string();
    options.frames = 60 * 40;
    bool finished = false, popupShown = false;
    int code;
    {
        PilotedGame game;
        code = engine::runDesktop(game, options);
        finished = game.finished;
        popupShown = game.popupShown;
    }
    GameLayer::getStampWorker()->stop();
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    AppServiceWrapper::setServerOverride("");
    Input::getInstance()->reset();
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(finished) << "the autopilot did not finish the match";
    ASSERT_TRUE(popupShown);

    SDL_Surface* loaded = IMG_Load(options.screenshotFile.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    // The winner's "WIN" is bright green on the player's panel (left half), and nowhere on the enemy's.
    auto greens = [image](int x0, int x1) {
        int n = 0;
        for (int y = 0; y < image->h; ++y)
            for (int x = x0; x < x1; ++x) {
                const Uint8* p = static_cast<const Uint8*>(image->pixels) + y * image->pitch + x * 4;
                n += p[1] > 200 && p[0] < 170 && p[2] < 170;
            }
        return n;
    };
    const int left = greens(0, image->w / 2), right = greens(image->w / 2, image->w);
    SDL_FreeSurface(image);
    EXPECT_GT(left, 200);
    EXPECT_LT(right, left / 4);
}

}  // namespace
