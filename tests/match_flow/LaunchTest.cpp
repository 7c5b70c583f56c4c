// The launch: the art row by frame width, the registries after start-up, the main scene, the key listener,
// and the scene and popup commands around the level screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FlowSupport.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/launch/MainSceneMediator.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/MatchSession.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserData.h"

namespace {

// Each test gets its own GameApp, but the facade, the service wrapper, the file utilities and the
// director are shared by the process, so SetUp and TearDown reset them. A test calls launch
// itself, which lets it choose the frame width.
class Launch : public testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::getInstance()->setWritablePath(freshDirectory("flow-launch"));
        // The search path list lives in a shared instance; clearing it leaves only what the launch
        // adds.
        engine::FileUtils::getInstance()->setSearchPaths({});
        // Nothing listens on port 1: the login fails quietly and the screens stay offline.
        ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:1"));
    }
    void TearDown() override {
        Facade::destroyInstance();
        AppServiceWrapper::destroyInstance();
        AppServiceWrapper::setServerOverride("");
        engine::Director::getInstance()->end();
    }

    void launch(float frameWidth = 640.0f) {
        // Keeps a height to width ratio of 3 to 2: 640 gives 960 and 1080 gives 1620.
        engine::Director::getInstance()->setFrameSize({frameWidth, frameWidth * 1.5f});
        ASSERT_TRUE(app.applicationDidFinishLaunching());
        // Registered after the launch, so the counts in the tests start from zero once start-up is
        // over. The facade keeps the recorder, and the pointer here is only borrowed.
        recorder = new Recorder(
            {"key_press", "run_level_scene", "go_to_main_menu", "window_closed", "start_worker"});
        Facade::getInstance()->registerMediator(recorder);
    }

    void runLevel(int level) {
        // Sends the scene command the body it reads, a dictionary with the level's index under
        // "level".
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(level), "level");
        Facade::getInstance()->sendNotification("run_level_scene", body);
    }

    LevelMediator* level() const {
        return dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    }

    GameApp app{PENDULA_PACKAGE_DIR};
    Recorder* recorder = nullptr;
};

TEST_F(Launch, FrameWidthChoosesTheArt) {
    // The pairs 720 and 721 pin the border: a frame up to 720 wide uses scale 1, and one more
    // pixel switches to scale 2.
    const std::pair<float, float> rows[] = {{640, 1.0f}, {720, 1.0f}, {721, 2.0f}, {1080, 2.0f}};
    for (const auto& [width, scale] : rows) {
        SCOPED_TRACE(width);
        // The framework has already run SetUp once, so each row first takes that state down and
        // builds a new one. The last row is left for the framework's own TearDown.
        TearDown();
        SetUp();
        launch(width);
        EXPECT_FLOAT_EQ(engine::Director::getInstance()->getContentScaleFactor(), scale);
        // The art directory must come first in the list. At width 721 the scale is 2, so the paths
        // start with "FHD/" and "FHD/img".
        const std::string art = scale > 1.0f ? "FHD/" : "HD/";
        const std::vector<std::string> paths = {art,     art + "img",  "levels",    "fonts",
                                                "csd",   "csd/levels", "csd/menus", "csd/stars",
                                                "texts", "sounds",     "shaders"};
        EXPECT_EQ(engine::FileUtils::getInstance()->getSearchPaths(), paths);
        // Resolving a real file shows that the chosen directory is the one that supplies the
        // atlas, beyond the list merely naming it.
        const std::string atlas = engine::FileUtils::getInstance()->fullPathForFilename("game.plist");
        EXPECT_NE(atlas.find("/" + art), std::string::npos) << atlas;
    }
}

TEST_F(Launch, StartUpFillsTheRegistriesAndRunsTheMainScene) {
    launch();
    Facade* f = Facade::getInstance();
    for (const char* proxy : {"SettingsProxy", "UserDataProxy", "LevelDataProxy", "FacebookProxy"})
        EXPECT_NE(f->retrieveProxy(proxy), nullptr) << proxy;
    for (const char* mediator : {"TextPreprocessorMediator", "MainSceneMediator", "LoadingScreenMediator"})
        EXPECT_NE(f->retrieveMediator(mediator), nullptr) << mediator;
    auto* main = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME()));
    ASSERT_NE(main->getContent(), nullptr);
    EXPECT_EQ(main->getContent()->getName(), "mainNode");
    // One frame runs before the running scene is compared.
    engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    EXPECT_EQ(engine::Director::getInstance()->getRunningScene(), main->getScene());
    // The content is scaled to fill the visible height, so the expected factor is the visible
    // height divided by the content's own height.
    EXPECT_FLOAT_EQ(main->getContent()->getScaleY(),
                    engine::Director::getInstance()->getVisibleSize().height /
                        main->getContent()->getContentSize().height);
}

TEST_F(Launch, KeyPressesAreSentReleasesAreNot) {
    launch();
    engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
    // Press, release, press: two notifications are expected, and the body carries the key code as
    // an Integer.
    events->dispatchKey(static_cast<engine::KeyCode>(6), true);
    events->dispatchKey(static_cast<engine::KeyCode>(6), false);
    events->dispatchKey(static_cast<engine::KeyCode>(6), true);
    ASSERT_EQ(recorder->count("key_press"), 2);
    auto* code = dynamic_cast<engine::Integer*>(recorder->last("key_press"));
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(code->getValue(), 6);
}

TEST_F(Launch, LevelSceneReplacesTheOldOneAndStartsTheWorker) {
    launch();
    runLevel(0);
    LevelMediator* first = level();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->getLevelId(), 0);
    EXPECT_EQ(recorder->count("start_worker"), 1);
    EXPECT_TRUE(first->getSession().isRunning());
    auto* main =
        dynamic_cast<MainSceneMediator*>(Facade::getInstance()->retrieveMediator(MainSceneMediator::NAME()));
    // The level screen hangs below the main scene's content node, not directly below the scene.
    EXPECT_EQ(first->getContent()->getParent(), main->getContent());

    runLevel(1);
    ASSERT_NE(level(), nullptr);
    EXPECT_EQ(level()->getLevelId(), 1);
    EXPECT_EQ(recorder->count("window_closed"), 1);  // the old screen closed before the new one started
    EXPECT_EQ(recorder->count("start_worker"), 2);
}

TEST_F(Launch, NextLevelOrBackToTheMenu) {
    launch();
    Facade* f = Facade::getInstance();
    UserData* user = dynamic_cast<UserDataProxy*>(f->retrieveProxy(UserDataProxy::NAME()))->getUserData();
    // A next level the rating has not opened is no way into its match: the menu.
    user->setRating(LevelManifest::shipped().openingRating(1) - 1);
    // The body is the level just played, so 0 asks for level 1.
    f->sendNotification("run_next_level_scene", engine::Integer::create(0));
    EXPECT_EQ(recorder->count("run_level_scene"), 0);
    EXPECT_EQ(recorder->count("go_to_main_menu"), 1);
    user->setRating(LevelManifest::shipped().openingRating(1));
    f->sendNotification("run_next_level_scene", engine::Integer::create(0));
    ASSERT_EQ(recorder->count("run_level_scene"), 1);
    auto* body = dynamic_cast<engine::Dictionary*>(recorder->last("run_level_scene"));
    EXPECT_EQ(body->intForKey("level"), 1);
    // The body holds the level and no other key.
    EXPECT_EQ(body->count(), 1u);
    // After the last level of the manifest, the menu.
    user->setRating(100000);
    // Indices start at 0, so levelCount() - 1 is the last level. The very high rating rules out
    // the rating as the cause of the return to the menu.
    f->sendNotification("run_next_level_scene", engine::Integer::create(LevelManifest::shipped().levelCount() - 1));
    EXPECT_EQ(recorder->count("run_level_scene"), 1);
    EXPECT_EQ(recorder->count("go_to_main_menu"), 2);
}

TEST_F(Launch, ResultPopupGoesIntoTheLevelScreensPanel) {
    launch();
    Facade* f = Facade::getInstance();
    f->sendNotification("run_popup_menu", engine::Integer::create(0));  // no host screen: not shown
    EXPECT_EQ(f->retrieveMediator(PopupWinMenuMediator::NAME()), nullptr);

    runLevel(0);
    // A level screen is now there to host a popup, but number 5 does not bring up the win popup;
    // number 0 does.
    f->sendNotification("run_popup_menu", engine::Integer::create(5));
    EXPECT_EQ(f->retrieveMediator(PopupWinMenuMediator::NAME()), nullptr);
    f->sendNotification("run_popup_menu", engine::Integer::create(0));
    auto* popup = dynamic_cast<PopupWinMenuMediator*>(f->retrieveMediator(PopupWinMenuMediator::NAME()));
    ASSERT_NE(popup, nullptr);
    // Keeps the panel itself, because the popup is gone after the closing command and the last
    // check needs the panel to be empty.
    engine::Node* panel = popup->getContent()->getParent();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getName(), "popupPanel");
    EXPECT_EQ(popup->getContent()->getTag(), 0);

    f->sendNotification("close_all_popup_menu");
    EXPECT_EQ(f->retrieveMediator(PopupWinMenuMediator::NAME()), nullptr);
    EXPECT_TRUE(panel->getChildren().empty());
}

}  // namespace
