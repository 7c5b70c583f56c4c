/*
 * Gives each tutorial test a fresh game in one process. SetUp ends whatever director state is
 * left, points file access at the package and an empty private directory, then fills the facade
 * with proxies, commands and mediators. Tests drive the game by injecting touches and stepping
 * frames, and read the outcome from the notification log. TearDown drops the singletons again so
 * the next test cannot inherit them.
 */
#include "TutorialFixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/launch/MainSceneMediator.h"
#include "game/launch/RunGameTutorial.h"
#include "game/launch/RunMenuTutorial.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/FacebookProxy.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"

// Repeats are kept, so a notification sent twice counts as 2.
void NameLog::handleNotification(Notification* notification) {
    seen.push_back(notification->getName());
}

int NameLog::count(const std::string& name) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), name));
}

void TutorialFixture::SetUp() {
    engine::Director* director = engine::Director::getInstance();
    director->end();
    director->setFrameSize({640.0f, 960.0f});
    director->setDesignResolutionSize(640, 960, engine::ResolutionPolicy::FixedWidth);
    director->setContentScaleFactor(1.0f);
    // Process id plus test name keeps test processes running side by side out of each other's
    // files.
    dir = testing::TempDir() + "tutorial-" + std::to_string(::getpid()) + "-" +
          testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    // Removing first clears leftovers of an aborted run that had the same process id.
    ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
    engine::FileUtils* files = engine::FileUtils::getInstance();
    files->setWritablePath(dir);
    files->setResourceRoot(PENDULA_PACKAGE_DIR);
    files->setSearchPaths({"HD/", "HD/img", "levels", "fonts", "texts", "shaders"});
    // The paths must be in place before the settings file below is looked up by its bare name.
    files->purgeCachedEntries();
    // The package's shared key protects the settings file.
    ASSERT_TRUE(GameConfig::shared().loadFromFile(files->fullPathForFilename(GameConfig::kFileName)));
    engine::SpriteFrameCache* frameCache = engine::SpriteFrameCache::getInstance();
    for (const char* atlas : {"back.plist", "game.plist", "ui.plist"}) {
        // An atlas that is still loaded from an earlier test is reused.
        if (!frameCache->isSpriteFramesWithFileLoaded(atlas)) ASSERT_TRUE(frameCache->addSpriteFramesWithFile(atlas));
    }

    Facade* f = Facade::getInstance();
    f->registerProxy(new SettingsProxy());
    f->registerProxy(new FacebookProxy());
    settings()->getSettings()->setLanguage("en");
    // Recreated only after the language is set, so no text instance from before that choice stays
    // in use.
    TextUtil::destroyInstance();
    TextUtil::getInstance();
    f->registerCommand(new RunGameTutorial(), "run_game_tutorial");
    f->registerCommand(new RunMenuTutorial(), "run_menu_tutorial");
    f->registerMediator(new TextPreprocessorMediator());
    f->registerMediator(new MainSceneMediator());
    // Only names listed here reach the log; count() gives 0 for any other, even if it was sent.
    log = new NameLog({"go_to_main_menu", "rope_created", "rope_destroyed", "star_grabbed", "add_player_score",
                       "hero_resetted"});
    f->registerMediator(log);
}

void TutorialFixture::TearDown() {
    Facade::destroyInstance();
    TextUtil::destroyInstance();
    engine::Director::getInstance()->end();
    std::system(("rm -rf '" + dir + "'").c_str());
}

// The step is fixed, so 60 frames are one second of game time however fast the test runs.
void TutorialFixture::frames(int count) {
    for (int i = 0; i < count; ++i) engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
}

// Finger id 0 in each phase ties Began, Moved and Ended into one touch.
void TutorialFixture::touch(engine::EventTouch::EventCode phase, const engine::Vec2& point) {
    engine::Director* director = engine::Director::getInstance();
    director->getEventDispatcher()->dispatchTouches(phase, {0}, {director->convertToUI(point)});
}

// No frame runs between the two phases; to hold a finger down, call touch() and frames()
// separately.
void TutorialFixture::tap(const engine::Vec2& point) {
    touch(engine::EventTouch::EventCode::Began, point);
    touch(engine::EventTouch::EventCode::Ended, point);
}

// Gives null when no such proxy is registered, so SetUp registers it before the first use.
SettingsProxy* TutorialFixture::settings() const {
    return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
}
