// The first start of the whole game, headless (real frame loop, null renderer, silent audio, offline): the
// game tutorial played to its end with touches, the curtain, the main menu tour tapped through, the main
// menu; and a restart with the same writable directory going straight to the main menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "engine/app/Director.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/NullAudioEngine.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/core/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/Input.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"
#include "game/screens/tutorial/TutorialMenuMediator.h"
#include "game/text/TextUtil.h"

namespace {

using Code = engine::EventTouch::EventCode;
using Task = TutorialLevelMediator::Task;

class FirstStart : public testing::Test {
protected:
    void SetUp() override {
        dir = testing::TempDir() + "tutorial-start-" + std::to_string(::getpid()) + "/";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        engine::FileUtils::getInstance()->setWritablePath(dir);
        engine::AudioEngine::setInstance(std::make_unique<engine::NullAudioEngine>());
        // Nothing listens on port 1: the login fails quietly and the game stays offline.
        ASSERT_TRUE(AppServiceWrapper::setServerOverride("127.0.0.1:1"));
    }
    void TearDown() override {
        stop();
        AppServiceWrapper::setServerOverride("");
        engine::AudioEngine::setInstance(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    void start() {
        engine::Director::getInstance()->setFrameSize({640.0f, 960.0f});
        app = std::make_unique<GameApp>(PENDULA_PACKAGE_DIR);
        ASSERT_TRUE(app->applicationDidFinishLaunching());
    }
    void stop() {
        GameLayer::getStampWorker()->stop();
        Facade::destroyInstance();
        app.reset();
        AppServiceWrapper::destroyInstance();
        engine::Director::getInstance()->end();
        Input::getInstance()->reset();
        TextUtil::destroyInstance();
    }
    Mediator* mediator(const char* name) const { return Facade::getInstance()->retrieveMediator(name); }
    TutorialLevelMediator* tutorial() const {
        return dynamic_cast<TutorialLevelMediator*>(mediator(TutorialLevelMediator::NAME()));
    }
    // Runs frames until `done` or `budget` frames have passed; whether `done` came true.
    bool frames(int budget, const std::function<bool()>& done) {
        for (int i = 0; i < budget; ++i) {
            if (done()) return true;
            engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
        }
        return done();
    }
    void touch(Code phase, const engine::Vec2& point) {
        engine::Director* director = engine::Director::getInstance();
        director->getEventDispatcher()->dispatchTouches(phase, {0}, {director->convertToUI(point)});
    }
    bool storedSeen() const {
        auto* stored = new SettingsProxy();
        stored->load();
        return stored->getSettings()->isTutorialSeen();
    }

    std::string dir;
    std::unique_ptr<GameApp> app;
};

TEST_F(FirstStart, TheTutorialThenTheTourThenTheMenuAndARestartGoesStraightToTheMenu) {
    start();
    ASSERT_TRUE(frames(5, [this] { return tutorial() != nullptr; }));
    EXPECT_EQ(mediator("MainMenuMediator"), nullptr);
    frames(60, [] { return false; });  // the curtain opens

    // The game tutorial, played as a person does: hold when asked to touch, lift when asked to let go.
    const engine::Vec2 middle{320.0f, 480.0f};
    bool down = false;
    bool ended = frames(60 * 60, [&] {
        TutorialLevelMediator* level = tutorial();
        if (!level || mediator("MainMenuMediator")) return true;
        const Task task = level->getCurrentTask();
        const bool hold = task != Task::LetGo && task != Task::FlyToTarget;
        if (hold && !down) touch(Code::Began, middle);
        if (task == Task::LetGo && down) touch(Code::Ended, middle);
        down = hold || (down && task == Task::FlyToTarget);
        return false;
    });
    ASSERT_TRUE(ended) << "stuck in task " << (tutorial() ? tutorial()->getCurrentTask() : -1);
    if (down) touch(Code::Ended, middle);

    // The curtain closes and opens on the main menu, and the tour lies over it.
    ASSERT_TRUE(frames(600, [this] { return mediator(TutorialMenuMediator::NAME()) != nullptr; }));
    EXPECT_EQ(tutorial(), nullptr);
    ASSERT_NE(mediator("MainMenuMediator"), nullptr);
    EXPECT_FALSE(storedSeen());
    int taps = 0;
    while (mediator(TutorialMenuMediator::NAME()) && taps < 30) {
        touch(Code::Began, middle);
        touch(Code::Ended, middle);
        frames(15, [] { return false; });
        ++taps;
    }
    EXPECT_EQ(taps, static_cast<int>(TutorialMenuMediator::steps().size()));
    EXPECT_NE(mediator("MainMenuMediator"), nullptr);
    EXPECT_TRUE(storedSeen());

    // A restart with the same writable directory: the main menu, no tutorial of either kind.
    stop();
    start();
    bool tutorialShown = false;
    frames(300, [&] {
        tutorialShown = tutorialShown || tutorial() || mediator(TutorialMenuMediator::NAME());
        return false;
    });
    EXPECT_FALSE(tutorialShown);
    EXPECT_NE(mediator("MainMenuMediator"), nullptr);
}

}  // namespace
