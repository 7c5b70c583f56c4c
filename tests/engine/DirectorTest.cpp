/*
 * Checks how the director turns a frame size and a resolution policy into a visible world, in
 * which order a frame does its work, when scenes change and memory is released, and what `end()`
 * resets. Tests call `mainLoop` by hand, while nodes and callbacks append words to a shared log
 * whose order is then compared. The director is a singleton, so the fixture ends it around each
 * test. The last test stands apart: it reads the device language from environment variables
 * through a minimal application.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "EngineFixture.h"
#include "engine/action/CallFunc.h"
#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "engine/scene/Renderer.h"

using namespace engine;

namespace {

class DirectorTest : public EngineFixture {
protected:
    std::vector<std::string> log;  // outlives the scene, which exits in TearDown
};

// Logs the steps of a frame as they reach it.
class StepNode : public Node {
public:
    // The node comes back autoreleased, so a test adds it to the scene before running a frame and
    // never releases it itself.
    static StepNode* create(std::vector<std::string>* log) {
        auto* node = new StepNode(log);
        node->autorelease();
        return node;
    }
    void update(float) override { _log->push_back("update"); }
    void draw(Renderer&, const AffineTransform&) override { _log->push_back("draw"); }
    // The base class finishes leaving the scene before the word is logged.
    void onExit() override {
        Node::onExit();
        _log->push_back("exit");
    }

private:
    explicit StepNode(std::vector<std::string>* log) : _log(log) {}
    // Borrowed from the fixture. It must outlive the node, because `onExit` still writes to it
    // during TearDown.
    std::vector<std::string>* _log;
};

}  // namespace

TEST_F(DirectorTest, FixedWidthKeepsTheDesignWidthAndFollowsTheFrameAspect) {
    struct Case {
        Size frame;
        ResolutionPolicy policy;
        Size design;
        float scale;
    };
    // FixedWidth divides the frame width by 640: 720 / 640 = 1.125, and the height becomes 1280 /
    // 1.125 = 1137.78. FixedHeight divides the height by 960 instead: 1920 / 960 = 2, and the
    // width becomes 1280 / 2 = 640.
    const Case cases[] = {
        {{640, 960}, ResolutionPolicy::FixedWidth, {640, 960}, 1.0f},
        {{720, 1280}, ResolutionPolicy::FixedWidth, {640, 1137.7778f}, 1.125f},
        {{1080, 1920}, ResolutionPolicy::FixedWidth, {640, 1137.7778f}, 1.6875f},
        {{1536, 2048}, ResolutionPolicy::FixedWidth, {640, 853.3333f}, 2.4f},
        {{1280, 1920}, ResolutionPolicy::FixedHeight, {640, 960}, 2.0f},
        {{1440, 960}, ResolutionPolicy::FixedHeight, {1440, 960}, 1.0f},
    };
    Director* director = Director::getInstance();
    for (const auto& c : cases) {
        director->setFrameSize(c.frame);
        director->setDesignResolutionSize(640, 960, c.policy);
        EXPECT_NEAR(director->getVisibleSize().width, c.design.width, 1e-2f);
        EXPECT_NEAR(director->getVisibleSize().height, c.design.height, 1e-2f);
        EXPECT_NEAR(director->getScaleX(), c.scale, 1e-5f);
        EXPECT_EQ(director->getVisibleOrigin(), Vec2());
        // The frame's top-left pixel is the world's top-left corner; its bottom-right is (width, 0).
        Vec2 topLeft = director->convertToGL({0, 0});
        Vec2 bottomRight = director->convertToGL({c.frame.width, c.frame.height});
        EXPECT_NEAR(topLeft.y, c.design.height, 1e-2f);
        EXPECT_NEAR(bottomRight.x, c.design.width, 1e-2f);
        EXPECT_NEAR(bottomRight.y, 0.0f, 1e-2f);
        // Going to world coordinates and back must return the same pixel, whatever the scale and
        // the flipped y axis do in between.
        Vec2 back = director->convertToUI(director->convertToGL({100, 200}));
        EXPECT_NEAR(back.x, 100, 1e-3f);
        EXPECT_NEAR(back.y, 200, 1e-3f);
    }
    // A frame change keeps the chosen policy.
    director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    // No new call sets the design size here: the scale becomes 320 / 640 = 0.5, so the height must
    // follow as 960 / 0.5 = 1920.
    director->setFrameSize({320, 960});
    EXPECT_NEAR(director->getWinSize().height, 1920, 1e-2f);
}

TEST_F(DirectorTest, PortraitFitsAWideFrameByItsHeightBetweenBars) {
    struct Case {
        Size frame;
        Size design;
        float scale;
        Rect viewport;
    };
    // A frame wider than 2:3 is scaled by its height: 900 x 600 gives 600 / 960 = 0.625, a view
    // 640 * 0.625 = 400 wide, and bars of (900 - 400) / 2 = 250. A narrower one such as 1080 x
    // 1920 fills its width, and the world grows taller as with FixedWidth.
    const Case cases[] = {
        {{640, 960}, {640, 960}, 1.0f, {0, 0, 640, 960}},
        {{1080, 1920}, {640, 1137.7778f}, 1.6875f, {0, 0, 1080, 1920}},
        {{900, 600}, {640, 960}, 0.625f, {250, 0, 400, 600}},
        {{1536, 2048}, {640, 960}, 2.1333333f, {85.333333f, 0, 1365.3333f, 2048}},
        {{960, 960}, {640, 960}, 1.0f, {160, 0, 640, 960}},
    };
    Director* director = Director::getInstance();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height);
        director->setFrameSize(c.frame);
        director->setDesignResolutionSize(640, 960, ResolutionPolicy::Portrait);
        EXPECT_NEAR(director->getVisibleSize().width, c.design.width, 1e-2f);
        EXPECT_NEAR(director->getVisibleSize().height, c.design.height, 1e-2f);
        EXPECT_NEAR(director->getScaleX(), c.scale, 1e-4f);
        const Rect& view = director->getViewport();
        EXPECT_NEAR(view.origin.x, c.viewport.origin.x, 1e-2f);
        EXPECT_NEAR(view.size.width, c.viewport.size.width, 1e-2f);
        EXPECT_NEAR(view.size.height, c.viewport.size.height, 1e-2f);
        // The viewport's corners are the world's corners; points in the bars lie outside the world.
        Vec2 topLeft = director->convertToGL(view.origin);
        EXPECT_NEAR(topLeft.x, 0.0f, 1e-2f);
        EXPECT_NEAR(topLeft.y, c.design.height, 1e-2f);
        Vec2 bottomRight = director->convertToGL({view.getMaxX(), view.getMaxY()});
        EXPECT_NEAR(bottomRight.x, c.design.width, 1e-2f);
        EXPECT_NEAR(bottomRight.y, 0.0f, 1e-2f);
        // Only frames with side bars have pixels left of the viewport. In the others the pixel (0,
        // 0) is the world's corner itself.
        if (view.origin.x > 0) {
            EXPECT_LT(director->convertToGL({0, 0}).x, 0.0f);
        }
        Vec2 back = director->convertToUI(director->convertToGL({100, 200}));
        EXPECT_NEAR(back.x, 100, 1e-3f);
        EXPECT_NEAR(back.y, 200, 1e-3f);
    }
}

TEST_F(DirectorTest, OneFrameRunsTasksUpdatesTimersActionsDrawThenDrains) {
    StepNode* node = StepNode::create(&log);
    scene->addChild(node);
    node->scheduleUpdate();
    // An interval of 0 makes the timer due in every frame, so it fires in the single frame run
    // below.
    node->schedule([&](float) { log.push_back("timer"); }, 0.0f, "timer");
    node->runAction(CallFunc::create([&] { log.push_back("action"); }));
    Director* director = Director::getInstance();
    // Queued now but run inside the next `mainLoop`, ahead of the node's update.
    director->getScheduler()->performFunctionInMainThread([&] { log.push_back("task"); });

    Integer* temporary = nullptr;
    director->getScheduler()->performFunctionInMainThread([&] {
        temporary = Integer::create(5);
        // The extra reference keeps the object alive past the drain, so that its count can still
        // be read. Only this reference is left afterwards, and the `release()` below gives it up.
        temporary->retain();
    });
    director->mainLoop(1.0f / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"task", "update", "timer", "action", "draw"}));
    EXPECT_EQ(temporary->getReferenceCount(), 1u)
        << "the autorelease pool is drained at the end of the frame";
    temporary->release();
    EXPECT_FLOAT_EQ(director->getDeltaTime(), 1.0f / 60);
    EXPECT_EQ(director->getTotalFrames(), 1u);
}

TEST_F(DirectorTest, ReplaceSceneSwitchesAtTheNextFrameAfterTheOldScenesUpdates) {
    StepNode* oldNode = StepNode::create(&log);
    scene->addChild(oldNode);
    oldNode->scheduleUpdate();
    Director* director = Director::getInstance();

    Scene* next = Scene::create();
    // Our own reference keeps `next` readable after `end()` has dropped the director's.
    next->retain();
    director->replaceScene(next);
    EXPECT_EQ(director->getRunningScene(), scene) << "nothing changes before the frame";
    EXPECT_FALSE(next->isRunning());

    director->mainLoop(0.1f);
    EXPECT_EQ(director->getRunningScene(), next);
    EXPECT_TRUE(next->isRunning());
    // The old scene still gets its update in the frame that replaces it, but leaves before
    // drawing, so no "draw" is logged.
    EXPECT_EQ(log, (std::vector<std::string>{"update", "exit"}));

    director->mainLoop(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"update", "exit"})) << "the old scene was cleaned up";
    // The pool's reference from `create` is gone after the frames, which leaves the two named
    // here.
    EXPECT_EQ(next->getReferenceCount(), 2u) << "ours and the director's";
    director->end();
    EXPECT_EQ(next->getReferenceCount(), 1u);
    EXPECT_EQ(director->getRunningScene(), nullptr);
    next->release();
}

namespace {
// Says when it is freed.
class Noted : public Ref {
public:
    explicit Noted(std::vector<std::string>* log) : _log(log) {}
    // Logging from the destructor shows the moment the pool's drain really frees the object.
    ~Noted() override { _log->push_back("freed"); }

private:
    std::vector<std::string>* _log;
};
}  // namespace

TEST_F(DirectorTest, FreeMemoryIsReleasedOnceAtTheEndOfTheFrameThatAsksAfterTheDrain) {
    Director* director = Director::getInstance();
    // Replaces the real releaser, so that each release shows up as a word in the log.
    director->setFreeMemoryReleaser([&] { log.push_back("release"); });
    director->mainLoop(1.0f / 60);
    EXPECT_TRUE(log.empty()) << "released unasked";
    // A screen closed in a frame lets go of what it held through the pool; the release comes after.
    director->getScheduler()->performFunctionInMainThread([&] {
        (new Noted(&log))->autorelease();
        // Two requests in one frame must lead to one release, as the single "release" in the log
        // shows.
        director->releaseFreeMemoryAfterFrame();
        director->releaseFreeMemoryAfterFrame();
    });
    director->mainLoop(1.0f / 60);
    EXPECT_EQ(log, (std::vector<std::string>{"freed", "release"}));
    director->mainLoop(1.0f / 60);
    EXPECT_EQ(log.size(), 2u) << "released again unasked";
    // The default releaser stands again after end(), and the one asked for then runs it harmlessly.
    director->end();
    director->releaseFreeMemoryAfterFrame();
    // This frame also runs without a scene, since `end()` let go of it. The log stays at two
    // entries because the test's releaser is no longer installed.
    director->mainLoop(1.0f / 60);
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(DirectorTest, EndRestoresTheDefaults) {
    Director* director = Director::getInstance();
    // The values set here differ from the defaults checked below, so a setting that survived
    // `end()` would show.
    director->setFrameSize({1080, 1920});
    director->setContentScaleFactor(2.0f);
    director->setAnimationInterval(1.0f / 30);
    director->end();
    EXPECT_EQ(director->getFrameSize(), Size(640, 960));
    EXPECT_EQ(director->getVisibleSize(), Size(640, 960));
    EXPECT_FLOAT_EQ(director->getContentScaleFactor(), 1.0f);
    EXPECT_FLOAT_EQ(director->getAnimationInterval(), 1.0f / 60);
}

namespace {
// Fills in the life-cycle callbacks with nothing, so that the test exercises only what
// `Application` does itself.
class TestApp : public Application {
public:
    bool applicationDidFinishLaunching() override { return true; }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}
};
}  // namespace

TEST(ApplicationTest, DeviceLanguageComesFromTheLocale) {
    struct Case {
        const char* lang;
        LanguageType type;
        const char* code;
    };
    // The code is the part of the locale before "_" or ".". "C" counts as English, while a
    // language without its own type, such as Japanese, gives `Other` but keeps its code "ja".
    const Case cases[] = {
        {"ru_RU.UTF-8", LanguageType::Russian, "ru"}, {"de_DE", LanguageType::German, "de"},
        {"fr", LanguageType::French, "fr"},           {"uk_UA.UTF-8", LanguageType::Ukrainian, "uk"},
        {"en_GB.UTF-8", LanguageType::English, "en"}, {"C", LanguageType::English, "en"},
        {"ja_JP.UTF-8", LanguageType::Other, "ja"},   {"", LanguageType::English, "en"},
    };
    // Either variable may be set on the machine running the test and would take precedence over
    // the `LANG` values tried below.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    TestApp app;
    // Constructing an application is enough to make it the shared instance.
    EXPECT_EQ(Application::getInstance(), &app);
    for (const auto& c : cases) {
        setenv("LANG", c.lang, 1);
        EXPECT_EQ(app.getCurrentLanguage(), c.type) << c.lang;
        EXPECT_EQ(app.getCurrentLanguageCode(), c.code) << c.lang;
    }
    setenv("LANG", "en_US.UTF-8", 1);
    setenv("LC_ALL", "ru_RU.UTF-8", 1);
    EXPECT_EQ(app.getCurrentLanguage(), LanguageType::Russian) << "LC_ALL wins over LANG";
    // The environment belongs to the whole process, so the override must not stay behind for later
    // tests.
    unsetenv("LC_ALL");
}
