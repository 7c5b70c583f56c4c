// The plug-in kit and the proxies on it: the desktop's kit (no video, analytics in the debug log, the
// secret never logged), rewarded videos paying gold only when watched to the end, analytics events.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/PluginKit.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/online/FacebookProxy.h"
#include "game/online/GameConfig.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/platform/AdsProxy.h"
#include "protocol/UserData.h"
#include "tests/data/TempDirectory.h"

namespace {

// Keeps every log line while it lives, at the level asked for.
class LogCapture {
public:
    // The level in force is saved before the new one is set, so the destructor can put it back.
    // The sink keeps a pointer to this object and appends to its `lines`, so the capture has to
    // outlive every log call that should be recorded.
    explicit LogCapture(engine::LogLevel level) : _before(engine::getLogLevel()) {
        engine::setLogLevel(level);
        engine::setLogSink([this](const std::string& line) { lines.push_back(line); });
    }
    ~LogCapture() {
        // The sink goes first because it points into this object. It is cleared, not set back to
        // an earlier one, so two captures must not overlap: the end of the inner one would silence
        // the outer.
        engine::setLogSink({});
        engine::setLogLevel(_before);
    }
    std::string all() const {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }
    std::vector<std::string> lines;

private:
    engine::LogLevel _before;
};

TEST(Log, DebugLinesOnlyAtDebugLevel) {
    {
        // The inner block ends this capture before the next begins. At Info the debug line is
        // dropped, and the ordinary line arrives without a prefix.
        LogCapture capture(engine::LogLevel::Info);
        engine::logDebug("hidden %d", 1);
        engine::log("shown %d", 2);
        EXPECT_EQ(capture.lines, std::vector<std::string>{"shown 2"});
    }
    LogCapture capture(engine::LogLevel::Debug);
    engine::logDebug("event %s", "game_start");
    EXPECT_EQ(capture.lines, std::vector<std::string>{"debug: event game_start"});
}

TEST(DesktopPluginKit, StartsWithAWellFormedKeyAndSecretAndNeverLogsTheSecret) {
    const std::string key = "826853b4e0c34948082187832731a0c1";
    const std::string secret = "d855c21264ac0aba";
    struct Case {
        std::string key, secret, store;
        bool starts;
    };
    // Each failing row spoils one field of the first row. The malformed secret has 16 characters
    // like the good one, so its characters are the reason for the refusal, not its length.
    const Case cases[] = {{key, secret, "googleplay", true},
                          {"", secret, "googleplay", false},
                          {key, "", "googleplay", false},
                          {key, "not-hex-secret!!", "googleplay", false},
                          {key, secret, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " / " + c.secret + " / " + c.store);
        // Created before the kit and at Debug level, so whatever `init` logs is kept, debug lines
        // included.
        LogCapture capture(engine::LogLevel::Debug);
        engine::DesktopPluginKit kit;
        EXPECT_EQ(kit.init(c.key, c.secret, c.store), c.starts);
        EXPECT_EQ(kit.isInitialised(), c.starts);
        EXPECT_EQ(kit.getStore(), c.starts ? c.store : "");
        // Searching for an empty string succeeds at position 0, so the row without a secret would
        // fail this check for no reason.
        if (!c.secret.empty()) {
            EXPECT_EQ(capture.all().find(c.secret), std::string::npos) << capture.all();
        }
        // Looks for the full `key`, not `c.key`, which is empty in one row and would be found in
        // any text.
        EXPECT_EQ(capture.all().find(key), std::string::npos) << capture.all();
    }
}

TEST(DesktopPluginKit, HasNoVideoAndNoSocialNetworkAndLogsEventsAtDebugLevel) {
    engine::DesktopPluginKit kit;
    kit.init("ab", "cd", "googleplay");
    EXPECT_FALSE(kit.isRewardedVideoReady());
    bool called = false;
    // A refusal is told by the return value alone. A caller that gets false must not wait for the
    // callback, since it does not run.
    EXPECT_FALSE(kit.showRewardedVideo([&called](bool) { called = true; }));
    EXPECT_FALSE(called);
    EXPECT_FALSE(kit.isSocialAvailable());

    // Starts after `init`, so the exact comparison below sees nothing but the line of the event.
    LogCapture capture(engine::LogLevel::Debug);
    kit.logEvent("game_start");
    EXPECT_EQ(capture.lines, std::vector<std::string>{"debug: analytics event game_start"});
}

// A kit whose videos the test finishes by hand.
class VideoKit : public engine::DesktopPluginKit {
public:
    bool isRewardedVideoReady() const override { return ready; }
    // Keeps the callback instead of playing anything. The test ends the video by calling
    // `pending(true)` or `pending(false)`; a later show overwrites the callback held here.
    bool showRewardedVideo(VideoDone done) override {
        if (!ready) return false;
        pending = std::move(done);
        return true;
    }
    void logEvent(const std::string& name) override { events.push_back(name); }

    // Showing a video leaves this true, so when a second video is refused while one is pending,
    // the refusal comes from AdsProxy and not from this kit.
    bool ready = true;
    VideoDone pending;
    std::vector<std::string> events;
};

// Counts the profile updates sent to the server.
class UpdateCounter : public Mediator {
public:
    UpdateCounter() : Mediator("UpdateCounter") {}
    std::vector<const char*> listNotificationInterests() override { return {"1280"}; }
    void handleNotification(Notification*) override { ++sent; }
    int sent = 0;
};

class Platform : public ::testing::Test {
protected:
    void SetUp() override {
        // If this assertion fails, gtest skips the test body but still runs TearDown, with the
        // pointers below still null.
        ASSERT_TRUE(GameConfig::shared().loadFromText(R"({"sharedKey": "0123456789abcde"})"));
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
        auto owned = std::make_unique<VideoKit>();
        // Taken before the move, which empties `owned`. PluginKit owns the kit from then on, so
        // this pointer is good only while that kit stays installed.
        kit = owned.get();
        engine::PluginKit::setInstance(std::move(owned));
        Facade* f = Facade::getInstance();
        f->registerProxy(new SettingsProxy());
        f->registerProxy(new UserDataProxy());
        f->registerProxy(new FacebookProxy());
        ads = new AdsProxy();
        f->registerProxy(ads);
        updates = new UpdateCounter();
        f->registerMediator(updates);
    }
    void TearDown() override {
        // The proxies go while the kit and the writable folder are still set. The pool is drained
        // last, so objects handed to it by the steps above do not live on into the next test.
        Facade::destroyInstance();
        engine::PluginKit::setInstance(nullptr);
        engine::FileUtils::getInstance()->setWritablePath("");
        engine::AutoreleasePool::shared().drain();
    }

    int gold() const {
        // Looks the proxy up on each call and does not check for null, so it works only while
        // UserDataProxy is registered.
        return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()))
            ->getUserData()
            ->getMoney();
    }

    TempDirectory dir;
    VideoKit* kit = nullptr;
    AdsProxy* ads = nullptr;
    UpdateCounter* updates = nullptr;
};

TEST_F(Platform, OnlyAVideoWatchedToTheEndPays) {
    const int before = gold();
    ASSERT_TRUE(ads->isVideoAvailable());
    ASSERT_TRUE(ads->showRewardedVideo());
    EXPECT_FALSE(ads->isVideoAvailable()) << "one video at a time";
    EXPECT_FALSE(ads->showRewardedVideo());
    // Closing early pays nothing and sends nothing, but it must also free the proxy for another
    // video, as the next show requires.
    kit->pending(false);
    EXPECT_EQ(gold(), before) << "closed early";
    EXPECT_EQ(updates->sent, 0);

    ASSERT_TRUE(ads->showRewardedVideo());
    // A copy, so both reports reach the callback of this one show. The second must change nothing:
    // the gold rises by one reward, not two, and one update is sent.
    auto done = kit->pending;
    done(true);
    done(true);
    EXPECT_EQ(gold(), before + AdsProxy::kVideoReward) << "paid once, however often the kit reports it";
    EXPECT_EQ(updates->sent, 1) << "the new gold is sent to the server";

    kit->ready = false;
    EXPECT_FALSE(ads->isVideoAvailable());
    EXPECT_FALSE(ads->showRewardedVideo());
    EXPECT_EQ(gold(), before + AdsProxy::kVideoReward);
}

TEST_F(Platform, OnTheDesktopNoVideoIsOfferedAndNoGoldIsPaid) {
    // Removes the video kit after AdsProxy was registered, so the proxy has to ask for the current
    // kit at call time. `kit` must not be used from here on.
    engine::PluginKit::setInstance(nullptr);
    const int before = gold();
    EXPECT_FALSE(ads->isVideoAvailable());
    EXPECT_FALSE(ads->showRewardedVideo());
    EXPECT_EQ(gold(), before);
}

TEST_F(Platform, AVideoClosingAfterTheProxyIsGoneIsHarmless) {
    ASSERT_TRUE(ads->showRewardedVideo());
    Facade::getInstance()->removeProxy(AdsProxy::NAME());
    // Lets a release left to the pool take effect before the callback runs. `ads` must not be used
    // any more, and the reward has to reach the user data without the proxy.
    engine::AutoreleasePool::shared().drain();
    const int before = gold();
    kit->pending(true);
    EXPECT_EQ(gold(), before + AdsProxy::kVideoReward) << "a video watched to the end still pays";
}

TEST_F(Platform, AnalyticsEventsReachTheKit) {
    auto* social = dynamic_cast<FacebookProxy*>(Facade::getInstance()->retrieveProxy(FacebookProxy::NAME()));
    social->sendEvent("game_start");
    social->sendEvent("game_tutorial_start");
    EXPECT_EQ(kit->events, (std::vector<std::string>{"game_start", "game_tutorial_start"}));
    // VideoKit does not override the social query, so the desktop kit's answer applies while
    // events still get through.
    EXPECT_FALSE(social->isAvailable());
}

}  // namespace
