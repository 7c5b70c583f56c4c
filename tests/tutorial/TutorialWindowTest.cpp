// The tutorials in the real window (SDL's offscreen driver, OpenGL ES through Mesa): the first task of the
// game tutorial and the first bubble of the main menu tour, in English and Russian, at the three phone
// sizes. Each picture is kept in the build tree (tutorial-<stage>-<language>-<width>x<height>.png) for a
// person to look at; the test checks that the bubble is drawn where the node tree says it is.
#include <SDL.h>
#include <SDL_image.h>
#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Value.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/scene/Node.h"
#include "engine/ui/ImageView.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/level/TutorialHero.h"
#include "game/level/TutorialLayer.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"
#include "game/screens/tutorial/TutorialMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"

namespace {

using Code = engine::EventTouch::EventCode;
using Task = TutorialLevelMediator::Task;

// A first start: it waits on the game tutorial's first task, or plays the tutorial with touches up to the
// tour's first bubble; at every frame it notes where the bubble of that stage is on the screen.
class TutorialPlayer : public GameApp {
public:
    explicit TutorialPlayer(bool tour) : GameApp(PENDULA_PACKAGE_DIR), _tour(tour) {}
    ~TutorialPlayer() override { engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

    bool applicationDidFinishLaunching() override {
        if (!GameApp::applicationDidFinishLaunching()) return false;
        engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, -1, [this](float) { step(); });
        return true;
    }

    // The bubble's body in window pixels (y down) at the last frame, and whether the stage was reached.
    SDL_Rect bubble{0, 0, 0, 0};
    bool reached = false;

private:
    void step() {
        Facade* f = Facade::getInstance();
        auto* level = dynamic_cast<TutorialLevelMediator*>(f->retrieveMediator(TutorialLevelMediator::NAME()));
        if (!_tour) {
            reached = level && level->getCurrentTask() == Task::ShootRope;
            if (reached) note(level->getBubble());
            return;
        }
        if (f->retrieveMediator(TutorialMenuMediator::NAME())) {
            reached = false;
            for (engine::Node* child : BubbleWidget::getMainScene()->getChildren()) {
                if (auto* shown = dynamic_cast<BubbleWidget*>(child)) {
                    note(shown->getBody());
                    reached = true;
                }
            }
            return;
        }
        // Played as a person does, after the curtain has opened: hold when asked to touch, lift to let go,
        // swipe along the last swings.
        if (!level || ++_waited < 60) return;
        const Task task = level->getCurrentTask();
        const bool hold = task != Task::LetGo && task != Task::FlyToTarget;
        if (hold && !_down) touch(Code::Began, _finger = engine::Vec2{320.0f, 480.0f});
        if (task == Task::LetGo && _down) touch(Code::Ended, _finger);
        _down = hold || (_down && task == Task::FlyToTarget);
        if (_down && task >= Task::TouchAgain && !level->isFinished()) {
            _finger.x += level->getTutorialLayer()->getHero()->getBody()->GetLinearVelocity().x < 0.0f ? -6.0f : 6.0f;
            touch(Code::Moved, _finger);
        }
    }
    void touch(Code phase, const engine::Vec2& point) {
        engine::Director* director = engine::Director::getInstance();
        director->getEventDispatcher()->dispatchTouches(phase, {0}, {director->convertToUI(point)});
    }
    void note(engine::Node* body) {
        const engine::Size size = body->getContentSize();
        const engine::Vec2 low = engine::Director::getInstance()->convertToUI(body->convertToWorldSpace({0, 0}));
        const engine::Vec2 high =
            engine::Director::getInstance()->convertToUI(body->convertToWorldSpace({size.width, size.height}));
        bubble = {static_cast<int>(low.x), static_cast<int>(high.y), static_cast<int>(high.x - low.x),
                  static_cast<int>(low.y - high.y)};
    }

    bool _tour;
    bool _down = false;
    engine::Vec2 _finger{320.0f, 480.0f};
    int _waited = 0;
};

struct Shot {
    const char* stage;  // "task0" or "tour"
    const char* language;
    int width, height;
};

void PrintTo(const Shot& shot, std::ostream* out) {
    *out << shot.stage << " " << shot.language << " " << shot.width << "x" << shot.height;
}

class TutorialWindow : public testing::TestWithParam<Shot> {};

TEST_P(TutorialWindow, TheBubbleIsOnTheScreenWhereTheNodesSay) {
    const Shot shot = GetParam();
    const bool tour = std::string(shot.stage) == "tour";
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    const std::string dir = testing::TempDir() + "tutorial-window-" + std::to_string(::getpid()) + "/";
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    engine::FileUtils::getInstance()->setWritablePath(dir);
    // The game's own server address file names a port nothing listens on: offline, files kept as usual.
    engine::ValueMap server;
    server["urlLoginCurrent"] = engine::Value("http://127.0.0.1:1/hollow-finch/login");
    server["urlWCSCurrent"] = engine::Value("ws://127.0.0.1:1/hollow-finch/wsc");
    ASSERT_TRUE(engine::FileUtils::getInstance()->writeValueMapToFile(server, dir + "server.bin"));
    // A first start in the chosen language: the settings file holds only the language.
    ASSERT_TRUE(GameConfig::shared().loadFromFile(std::string(PENDULA_PACKAGE_DIR) + "/" + GameConfig::kFileName));
    {
        auto* settings = new SettingsProxy();
        settings->getSettings()->setLanguage(shot.language);
        ASSERT_TRUE(settings->save());
    }

    TextUtil::destroyInstance();  // a new process: the tables are loaded for this language
    engine::DesktopOptions options;
    options.width = shot.width;
    options.height = shot.height;
    options.screenshotFile = std::string(TUTORIAL_SHOTS_DIR) + "/tutorial-" + shot.stage + "-" + shot.language +
                             "-" + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ".png";
    options.frames = tour ? 720 : 90;
    int code;
    bool reached;
    SDL_Rect bubble;
    {
        TutorialPlayer game(tour);
        code = engine::runDesktop(game, options);
        reached = game.reached;
        bubble = game.bubble;
    }
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    TextUtil::destroyInstance();
    std::system(("rm -rf '" + dir + "'").c_str());
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(reached) << shot.stage;

    // The whole bubble lies inside the window ...
    EXPECT_GE(bubble.x, 0);
    EXPECT_GE(bubble.y, 0);
    EXPECT_LE(bubble.x + bubble.w, shot.width);
    EXPECT_LE(bubble.y + bubble.h, shot.height);
    // ... and is drawn there: mostly its pale lilac, with the dark text on it.
    SDL_Surface* loaded = IMG_Load(options.screenshotFile.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(image->w, shot.width);
    int pale = 0, dark = 0, all = 0;
    for (int y = bubble.y + bubble.h / 8; y < bubble.y + bubble.h * 7 / 8; ++y)
        for (int x = bubble.x + bubble.w / 8; x < bubble.x + bubble.w * 7 / 8; ++x) {
            const Uint8* p = static_cast<const Uint8*>(image->pixels) + y * image->pitch + x * 4;
            pale += p[0] > 200 && p[1] > 200 && p[2] > 220;
            dark += p[0] < 110 && p[1] < 110 && p[2] < 160;
            ++all;
        }
    SDL_FreeSurface(image);
    EXPECT_GT(pale, all / 2) << pale << " of " << all;
    EXPECT_GT(dark, all / 50) << dark << " of " << all;
}

INSTANTIATE_TEST_SUITE_P(Shots, TutorialWindow,
                         testing::Values(Shot{"task0", "en", 480, 720}, Shot{"task0", "ru", 640, 960},
                                         Shot{"task0", "ru", 1080, 1920}, Shot{"tour", "en", 640, 960},
                                         Shot{"tour", "ru", 480, 720}, Shot{"tour", "ru", 1080, 1920}),
                         [](const testing::TestParamInfo<Shot>& info) {
                             return std::string(info.param.stage) + "_" + info.param.language + "_" +
                                    std::to_string(info.param.width);
                         });

}  // namespace
