// The popups in the real window (SDL's offscreen driver, the OpenGL ES renderer): each popup, in English
// and Russian, drawn over the main menu and saved as a PNG in the build tree (screenshots/), then checked
// for its window: the panel covers the middle of the screen and the dimmed menu shows around it.
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/ui/ListView.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/text/TextUtil.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"

namespace {

// The game with the tutorial seen in `language`; once the menu stands it opens popup `id` (the leaderboard
// gets a board to show once it asks; "taken" shows the settings' refusal bubble; "scrolled" shows the end of
// the inventory, the gold skins).
class PopupGame : public GameApp {
public:
    PopupGame(int id, bool taken, bool scrolled)
        : GameApp(PENDULA_PACKAGE_DIR), _id(id), _taken(taken), _scrolled(scrolled) {}
    // The scheduled callback captures this object, and the scheduler hangs on the Director
    // singleton, not on the game. Without this call it could go on calling step() on a destroyed
    // object.
    ~PopupGame() override { engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this); }

    bool applicationDidFinishLaunching() override {
        if (!GameApp::applicationDidFinishLaunching()) return false;
        engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, -1, [this](float) { step(); });
        return true;
    }

    bool opened = false;

private:
    // Works in two phases: until the popup is open it waits for a settled menu, afterwards it
    // counts updates in _shown and adds the late content once.
    void step() {
        Facade* f = Facade::getInstance();
        auto* curtain = dynamic_cast<LoadingScreenMediator*>(f->retrieveMediator(LoadingScreenMediator::NAME()));
        if (!opened) {
            if (!curtain || curtain->isAnimating() || !f->retrieveMediator(MainMenuMediator::NAME())) return;
            // Only updates that find the curtain at rest and the menu registered get this far, so
            // 29 of them return here and the 30th opens the popup.
            if (++_waited < 30) return;
            f->sendNotification("run_popup_menu", engine::Integer::create(_id));
            if (_id == 3) f->sendNotification("update_rating_data", engine::Integer::create(-1));
            opened = true;
            return;
        }
        // Equality makes the rest run once: updates 1 to 59 after the opening return, the 60th
        // goes on, and from the 61st they return again.
        if (++_shown != 60) return;
        if (_id == 3) f->sendNotification("set_rating_data", board());
        if (_taken) f->sendNotification("3281");
        if (_scrolled)
            if (auto* inventory = f->retrieveMediator(PopupInventoryMenuMediator::NAME()))
                if (auto* list = dynamic_cast<engine::ui::ListView*>(inventory->getContent()->getChildByName("window")
                                                                          ->getChildByName("slide")
                                                                          ->getChildByName("list")))
                    list->jumpToBottom();
    }
    // Places run from 1 to 7 and ratings fall by 430 a row, from 5200 to 2620. Latin and Cyrillic
    // names stand side by side, so the pictures of both languages need both alphabets.
    static engine::Array* board() {
        const char* names[] = {"Vega", "Deneb", "Альтаир", "Rigel Kentaurus", "Polaris", "Бетельгейзе", "Sirius"};
        engine::Array* rows = engine::Array::create();
        for (int i = 0; i < 7; ++i) {
            UserTopRatingData* row = UserTopRatingData::create();
            row->setPlace(i + 1);
            row->setLevel(-1);
            row->setRating(5200 - i * 430);
            UserData* user = UserData::create();
            user->setName(names[i]);
            row->setUserData(user);
            rows->addObject(row);
        }
        return rows;
    }
    int _id;
    bool _taken;
    bool _scrolled;
    int _waited = 0;
    int _shown = 0;
};

struct Shot {
    int id;
    const char* file;
    bool taken;
    bool scrolled;
};

class PopupWindow : public testing::TestWithParam<const char*> {};

TEST_P(PopupWindow, EveryPopupIsDrawnOverTheDimmedMenu) {
    const std::string language = GetParam();
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    const std::string out = std::string(PENDULA_SCREENSHOT_DIR) + "/";
    std::filesystem::create_directories(out);
    const Shot shots[] = {{1, "inventory", false, false},     {1, "inventory_gold", false, true},
                          {3, "leaderboard", false, false},   {4, "settings", false, false},
                          {4, "settings_taken", true, false}};
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.file);
        // The process id keeps test processes running side by side out of each other's directory.
        // Within one process the name repeats for each shot, hence the removal before it is
        // created again.
        const std::string dir = testing::TempDir() + "popups-window-" + std::to_string(::getpid()) + "/";
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setWritablePath(dir);
        files->setResourceRoot(PENDULA_PACKAGE_DIR);
        ASSERT_TRUE(GameConfig::shared().loadFromFile(std::string(PENDULA_PACKAGE_DIR) + "/" + GameConfig::kFileName));
        {
            // The settings go to disk before the game is built, because the launch takes the
            // tutorial flag and the language from there. The proxy is used without a facade, so
            // the test holds its own reference until the save is done.
            auto* stored = new SettingsProxy();
            stored->retain();
            stored->getSettings()->setTutorialSeen(true);
            stored->getSettings()->setLanguage(language);
            ASSERT_TRUE(stored->save());
            stored->release();
        }
        // Both addresses point at port 1 of the local host, where no game server is expected, so
        // the pictures show the offline game.
        engine::ValueMap address;
        address["urlLoginCurrent"] = engine::Value("http://127.0.0.1:1/hollow-finch/login");
        address["urlWCSCurrent"] = engine::Value("ws://127.0.0.1:1/hollow-finch/wsc");
        ASSERT_TRUE(files->writeValueMapToFile(address, dir + "server.bin"));

        engine::DesktopOptions options;
        // PENDULA_SHOT_SIZE=WxH renders another window size (for looking at by hand); 640x960 by default.
        std::string suffix;
        // The suffix is set only when both numbers were read. A size of 720x1280 then gives
        // inventory_en_720x1280.png and leaves the picture of the default size alone.
        if (const char* size = std::getenv("PENDULA_SHOT_SIZE"); size && std::sscanf(size, "%dx%d", &options.width,
                                                                                      &options.height) == 2)
            suffix = std::string("_") + size;
        options.screenshotFile = out + shot.file + "_" + language + suffix + ".png";
        options.frames = 400;
        int code;
        bool opened;
        {
            // The inner block destroys the game, and with it the scheduled callback, before the
            // singletons below are torn down. That is why the flag is copied out first.
            PopupGame game(shot.id, shot.taken, shot.scrolled);
            code = engine::runDesktop(game, options);
            opened = game.opened;
        }
        // The teardown comes before the assertions: a failed ASSERT returns at once, and the next
        // language would then start on this run's singletons and files.
        Facade::destroyInstance();
        AppServiceWrapper::destroyInstance();
        TextUtil::destroyInstance();
        std::filesystem::remove_all(dir);
        ASSERT_EQ(code, 0);
        ASSERT_TRUE(opened) << "the main menu never stood";

        SDL_Surface* loaded = IMG_Load(options.screenshotFile.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        // RGBA32 puts the bytes in the order red, green, blue, alpha on any byte order, which the
        // sums over p[0] to p[2] rely on.
        SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        // Gives the mean of red + green + blue per pixel, from 0 for black to 765 for white, over
        // a rectangle whose right and lower edges are excluded. An empty rectangle gives 0 instead
        // of a division by zero.
        auto brightness = [image](int x0, int y0, int x1, int y1) {
            long sum = 0, n = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x) {
                    const Uint8* p = static_cast<const Uint8*>(image->pixels) + y * image->pitch + x * 4;
                    sum += p[0] + p[1] + p[2];
                    ++n;
                }
            return n ? double(sum) / n : 0.0;
        };
        // The window (a lit panel) in the middle, the dimmed menu in the strip below it.
        const int w = image->w, h = image->h;
        // Fractions of the size keep the areas in place at other window sizes. At 640x960 this one
        // spans x 60 to 580 and y 300 to 660, and the strip below it the rows 920 to 960.
        const double window = brightness(w * 3 / 32, h * 5 / 16, w * 29 / 32, h * 11 / 16);
        const double dimmed = brightness(0, h - h / 24, w, h);
        SDL_FreeSurface(image);
        EXPECT_GT(window, dimmed) << "no popup window over the menu";
        // An absolute floor of 60 out of 765, about 20 per channel, because an almost black
        // picture could still pass the comparison above.
        EXPECT_GT(window, 60.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, PopupWindow, testing::Values("en", "ru"));

}  // namespace
