// The first start of the whole game, headless (real frame loop, null renderer, silent audio, offline): the
// game tutorial played to its end with touches, the curtain, the main menu tour tapped through, the main
// menu; and a restart with the same writable directory going straight to the main menu.
#include <box2d/box2d.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Value.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventTouch.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/level/GameLayer.h"
#include "game/level/PanZoomLayer.h"
#include "game/level/Input.h"
#include "game/level/TutorialHero.h"
#include "game/level/TutorialLayer.h"
#include "game/match/StampWorker.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PopupLeaveMatchMediator.h"
#include "game/screens/tutorial/TutorialLevelMediator.h"
#include "game/screens/tutorial/TutorialMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

namespace {

using Code = engine::EventTouch::EventCode;
using Task = TutorialLevelMediator::Task;

// The world rectangle of a node's content (its children drawn beyond it aside).
engine::Rect worldBox(engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

class FirstStart : public testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directories.
        dir = testing::TempDir() + "tutorial-start-" + std::to_string(::getpid()) + "/";
        ASSERT_EQ(std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str()), 0);
        engine::FileUtils::getInstance()->setWritablePath(dir);
        // Set before start(), so the game finds the silent engine from its first sound on.
        engine::AudioEngine::setInstance(std::make_unique<engine::NullAudioEngine>());
        // The game's own server address file names a port nothing listens on: the login fails quietly and
        // the game stays offline, keeping its files as a player's game does.
        engine::ValueMap server;
        server["urlLoginCurrent"] = engine::Value("http://127.0.0.1:1/hollow-finch/login");
        server["urlWCSCurrent"] = engine::Value("ws://127.0.0.1:1/hollow-finch/wsc");
        ASSERT_TRUE(engine::FileUtils::getInstance()->writeValueMapToFile(server, dir + "server.bin"));
    }
    void TearDown() override {
        // The game is shut down while its audio engine and its files still exist. Tests may have
        // called stop() themselves already, so it has to cope with a second call and an empty
        // `app`.
        stop();
        engine::AudioEngine::setInstance(nullptr);
        std::system(("rm -rf '" + dir + "'").c_str());
    }

    void start(float width = 640.0f, float height = 960.0f) {
        engine::Director::getInstance()->setFrameSize({width, height});
        app = std::make_unique<GameApp>(PENDULA_PACKAGE_DIR);
        ASSERT_TRUE(app->applicationDidFinishLaunching());
    }
    void stop() {
        Facade::destroyInstance();
        app.reset();
        AppServiceWrapper::destroyInstance();
        engine::Director::getInstance()->end();
        TextUtil::destroyInstance();
    }
    Mediator* mediator(const char* name) const { return Facade::getInstance()->retrieveMediator(name); }
    MainMenuMediator* menu() const { return dynamic_cast<MainMenuMediator*>(mediator(MainMenuMediator::NAME())); }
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

    // The game tutorial, played as a person does: hold when asked to touch, lift when asked to let go, and
    // swipe along the last swings to push and to reach the star and the ring.
    const engine::Vec2 middle{320.0f, 480.0f};
    engine::Vec2 finger = middle;
    bool down = false;
    bool ended = frames(60 * 60, [&] {
        TutorialLevelMediator* level = tutorial();
        if (!level || mediator("MainMenuMediator")) return true;
        const Task task = level->getCurrentTask();
        const bool hold = task != Task::LetGo && task != Task::FlyToTarget;
        if (hold && !down) touch(Code::Began, finger = middle);
        if (task == Task::LetGo && down) touch(Code::Ended, finger);
        down = hold || (down && task == Task::FlyToTarget);
        if (down && task >= Task::TouchAgain && !level->isFinished()) {
            finger.x += level->getTutorialLayer()->getHero()->getBody()->GetLinearVelocity().x < 0.0f ? -6.0f : 6.0f;
            touch(Code::Moved, finger);
        }
        return false;
    });
    ASSERT_TRUE(ended) << "stuck in task " << (tutorial() ? tutorial()->getCurrentTask() : -1);
    if (down) touch(Code::Ended, finger);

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

// The back key (Escape) asks whether to skip the tutorial; while it asks the practice level stands still and
// no touch reaches it; going on (Stay, or the back key again) resumes the task where it was. Skip: the
// curtain brings the main menu, the tutorial counts as seen (stored), so neither it nor the tour comes back,
// at once or at the next start.
TEST_F(FirstStart, TheBackKeyAsksToSkipTheTutorialAndSkippingItKeepsItAwayForGood) {
    start();
    ASSERT_TRUE(frames(5, [this] { return tutorial() != nullptr; }));
    frames(60, [] { return false; });  // the curtain opens
    auto question = [this] {
        return dynamic_cast<PopupLeaveMatchMediator*>(mediator(PopupLeaveMatchMediator::kSkipTutorialName));
    };
    auto pressBack = [] {
        engine::EventDispatcher* events = engine::Director::getInstance()->getEventDispatcher();
        events->dispatchKey(static_cast<engine::KeyCode>(6), true);
        events->dispatchKey(static_cast<engine::KeyCode>(6), false);
    };
    auto tapNode = [this](engine::Node* node) {
        ASSERT_NE(node, nullptr);
        const engine::Rect box = worldBox(node);
        const engine::Vec2 middle{box.getMidX(), box.getMidY()};
        touch(Code::Began, middle);
        touch(Code::Ended, middle);
    };
    auto heroAt = [this] { return tutorial()->getTutorialLayer()->getHero()->getBody()->GetPosition(); };

    // Hanging on the rope in the swing, the hero moves every frame.
    const engine::Vec2 middle{320.0f, 480.0f};
    touch(Code::Began, middle);
    ASSERT_TRUE(frames(30, [this] { return tutorial()->getCurrentTask() == Task::Swing; }));
    frames(20, [] { return false; });
    pressBack();
    frames(2, [] { return false; });
    ASSERT_NE(question(), nullptr) << "the back key did not ask";
    EXPECT_TRUE(tutorial()->isAskingToSkip());
    EXPECT_EQ(question()->getContent()->getParent(), Utils::findNode(tutorial()->getContent(), "popupPanel"));
    EXPECT_TRUE(tutorial()->getTutorialLayer()->isPaused());
    for (const char* name : {"title", "message"})
        EXPECT_FALSE(dynamic_cast<engine::ui::Text*>(Utils::findNode(question()->getContent(), name))
                         ->getString()
                         .empty())
            << name;
    const b2Vec2 asked = heroAt();
    touch(Code::Moved, {420.0f, 480.0f});
    frames(90, [] { return false; });
    EXPECT_EQ(heroAt().x, asked.x) << "the practice level ran during the question";
    EXPECT_EQ(heroAt().y, asked.y);
    EXPECT_EQ(tutorial()->getCurrentTask(), Task::Swing);
    EXPECT_EQ(mediator("MainMenuMediator"), nullptr);

    // The back key again goes on; then Stay does.
    pressBack();
    frames(2, [] { return false; });
    EXPECT_EQ(question(), nullptr) << "the back key did not close the question";
    EXPECT_FALSE(tutorial()->getTutorialLayer()->isPaused());
    frames(10, [] { return false; });
    EXPECT_NE(heroAt().x, asked.x) << "the practice level did not go on";
    pressBack();
    frames(2, [] { return false; });
    ASSERT_NE(question(), nullptr);
    tapNode(question()->getStayButton().getNode());
    frames(2, [] { return false; });
    EXPECT_EQ(question(), nullptr) << "Stay did not close the question";
    EXPECT_FALSE(tutorial()->getTutorialLayer()->isPaused());
    EXPECT_FALSE(storedSeen());

    // In a task that pauses the level itself (touch again), going on keeps that pause.
    tutorial()->setCurrentTask(Task::TouchAgain);
    ASSERT_TRUE(tutorial()->getTutorialLayer()->isPaused());
    pressBack();
    frames(2, [] { return false; });
    ASSERT_NE(question(), nullptr);
    pressBack();
    frames(2, [] { return false; });
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(tutorial()->getTutorialLayer()->isPaused()) << "going on lost the task's own pause";

    // Skip: one click, the curtain, the main menu with no tour; stored as seen.
    pressBack();
    frames(2, [] { return false; });
    ASSERT_NE(question(), nullptr);
    tapNode(question()->getLeaveButton().getNode());
    ASSERT_TRUE(frames(600, [this] { return tutorial() == nullptr && mediator("MainMenuMediator") != nullptr; }))
        << "skipping did not lead to the main menu";
    frames(120, [] { return false; });
    EXPECT_EQ(mediator(TutorialMenuMediator::NAME()), nullptr);
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(storedSeen());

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

// The settings popup's help button brings the tour back over the main menu; it runs all its steps again.
TEST_F(FirstStart, TheHelpButtonOfTheSettingsStartsTheTourAgain) {
    // Settings are saved below before the game is launched, so the test loads the configuration
    // itself.
    ASSERT_TRUE(GameConfig::shared().loadFromFile(std::string(PENDULA_PACKAGE_DIR) + "/" + GameConfig::kFileName));
    {
        auto* stored = new SettingsProxy();
        // With the flag stored, the game starts in the main menu and the tour can only come from
        // the help button.
        stored->getSettings()->setTutorialSeen(true);
        ASSERT_TRUE(stored->save());
    }
    start();
    ASSERT_TRUE(frames(120, [this] { return mediator("MainMenuMediator") != nullptr; }));
    frames(60, [] { return false; });
    EXPECT_EQ(tutorial(), nullptr);
    // The number selects the popup; 4 is expected to bring up the settings.
    Facade::getInstance()->sendNotification("run_popup_menu", engine::Integer::create(4));
    frames(60, [] { return false; });
    Mediator* popup = mediator("PopupSettingsMenuMediator");
    ASSERT_NE(popup, nullptr);
    // Stays null when no node of that name is found, which the ASSERT catches before the node is
    // used.
    engine::Node* help = nullptr;
    popup->getContent()->enumerateChildren("//help", [&help](engine::Node* node) {
        help = node;
        return true;
    });
    ASSERT_NE(help, nullptr);
    const engine::Size size = help->getContentSize();
    // The middle is taken in the button's own coordinates and converted, so the tap lands on it
    // wherever the popup has placed it.
    const engine::Vec2 centre = help->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
    touch(Code::Began, centre);
    touch(Code::Ended, centre);
    ASSERT_TRUE(frames(60, [this] { return mediator(TutorialMenuMediator::NAME()) != nullptr; }));
    int taps = 0;
    while (mediator(TutorialMenuMediator::NAME()) && taps < 30) {
        // The wait comes before the tap because the tour has only just appeared. The condition is
        // checked right after a tap, so the count is right only if the last tap removes the
        // mediator at once.
        frames(15, [] { return false; });
        touch(Code::Began, {320.0f, 480.0f});
        touch(Code::Ended, {320.0f, 480.0f});
        ++taps;
    }
    EXPECT_EQ(taps, static_cast<int>(TutorialMenuMediator::steps().size()));
    EXPECT_TRUE(storedSeen());
}

// Every bubble of both tutorials, in both languages, on the three phone sizes: inside the screen, its lines
// inside the bubble.
TEST_F(FirstStart, EveryBubbleFitsOnTheScreen) {
    struct Screen {
        const char* language;
        float width, height;
    };
    // Three phones and a landscape window, where the portrait design stands as high as the window.
    const Screen screens[] = {{"en", 480, 720},   {"ru", 480, 720}, {"en", 640, 960}, {"ru", 640, 960},
                              {"en", 1080, 1920}, {"ru", 1080, 1920}, {"en", 900, 600}, {"ru", 900, 600}};
    ASSERT_TRUE(GameConfig::shared().loadFromFile(std::string(PENDULA_PACKAGE_DIR) + "/" + GameConfig::kFileName));
    auto fits = [](engine::Node* body, engine::ui::Text* label, const std::string& where) {
        const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
        const engine::Size size = body->getContentSize();
        const engine::Vec2 low = body->convertToWorldSpace({0.0f, 0.0f});
        const engine::Vec2 high = body->convertToWorldSpace({size.width, size.height});
        EXPECT_GE(low.x, 0.0f) << where;
        EXPECT_GE(low.y, 0.0f) << where;
        EXPECT_LE(high.x, visible.width) << where;
        EXPECT_LE(high.y, visible.height) << where;
        EXPECT_FALSE(label->getString().empty()) << where;
        EXPECT_LE(label->getRenderedSize().width, size.width - 20.0f + 0.5f) << where;
        EXPECT_LE(label->getRenderedSize().height, size.height - 20.0f + 0.5f) << where;
    };
    std::map<std::string, std::string> firstText;
    for (const Screen& screen : screens) {
        const std::string where = std::string(screen.language) + " " + std::to_string(int(screen.width));
        {
            auto* stored = new SettingsProxy();
            stored->getSettings()->setLanguage(screen.language);
            ASSERT_TRUE(stored->save());
        }
        start(screen.width, screen.height);
        ASSERT_TRUE(frames(5, [this] { return tutorial() != nullptr; })) << where;
        firstText[screen.language] = tutorial()->getBubbleText()->getString();
        for (int task = Task::ShootRope; task <= Task::ReachFinish; ++task) {
            tutorial()->setCurrentTask(static_cast<Task>(task));
            fits(tutorial()->getBubble(), tutorial()->getBubbleText(), where + " task " + std::to_string(task));
        }
        // The closing words.
        Facade::getInstance()->sendNotification("add_player_score");
        ASSERT_TRUE(tutorial()->isFinished()) << where;
        fits(tutorial()->getBubble(), tutorial()->getBubbleText(), where + " well done");
        Facade::getInstance()->sendNotification("run_main_menu");
        Facade::getInstance()->sendNotification("run_menu_tutorial");
        frames(60, [] { return false; });
        for (const TutorialMenuMediator::Step& step : TutorialMenuMediator::steps()) {
            ASSERT_NE(mediator(TutorialMenuMediator::NAME()), nullptr) << where;
            BubbleWidget* shown = nullptr;
            for (engine::Node* child : BubbleWidget::getMainScene()->getChildren()) {
                auto* bubble = dynamic_cast<BubbleWidget*>(child);
                if (bubble && bubble->getBody()->getNumberOfRunningActions() == 0) shown = bubble;
            }
            ASSERT_NE(shown, nullptr) << where << " " << step.node;
            fits(shown->getBody(), shown->getLabel(), where + " " + step.node);
            // The bubble stands beside what it tells about, covering none of it: its node, and for the rings
            // the star they light (the page's current star).
            std::vector<engine::Node*> targets = {Utils::findNode(menu()->getContent(), step.node)};
            if (std::string(step.node) == "ringsBack") {
                PanZoomLayer* page = menu()->getPageLayer(MainMenuMediator::_currentLevel);
                ASSERT_NE(page, nullptr);
                engine::Node* lit = Utils::findNode(
                    page, "star_" + std::to_string(menu()->getPageValue(MainMenuMediator::_currentLevel)));
                targets.push_back(lit ? lit->getChildByName("star") : nullptr);
            }
            for (engine::Node* target : targets) {
                ASSERT_NE(target, nullptr) << where << " " << step.node;
                EXPECT_FALSE(worldBox(shown->getBody()).intersectsRect(worldBox(target)))
                    << where << ": the bubble of " << step.node << " covers " << target->getName() << " (bubble "
                    << worldBox(shown->getBody()).origin.x << "," << worldBox(shown->getBody()).origin.y << " "
                    << worldBox(shown->getBody()).size.width << "x" << worldBox(shown->getBody()).size.height
                    << ", it " << worldBox(target).origin.x << "," << worldBox(target).origin.y << " "
                    << worldBox(target).size.width << "x" << worldBox(target).size.height << ")";
            }
            touch(Code::Began, {320.0f, 480.0f});
            touch(Code::Ended, {320.0f, 480.0f});
            frames(15, [] { return false; });
        }
        EXPECT_EQ(mediator(TutorialMenuMediator::NAME()), nullptr) << where;
        stop();
        ASSERT_EQ(std::system(("rm -f '" + dir + "settings.bin'").c_str()), 0);
    }
    EXPECT_NE(firstText["en"], firstText["ru"]);
}

}  // namespace
