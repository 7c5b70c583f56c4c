/*
 * Builds the game's online layer in one process, with the client on one side of a loopback network
 * and the real command processor on the other. Login requests go to the processor through the HTTP
 * handler, while channel messages are inflated, answered and compressed again by the message
 * handler. Client callbacks arrive while pump() runs frames, and a Watcher mediator notes the
 * resulting notifications in `seen`. SetUp goes from configuration to database, server, network
 * and finally the Facade, because the later steps use the earlier ones.
 */
#include "OnlineFixture.h"

#include <cstdlib>

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/net/NetService.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/online/OnlineCommands.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

// Adjacent literals join into one JSON text. The client reads its keys from it, and SetUp builds
// the server's AccessKeys from the same configuration, so both sides agree.
const char kConfig[] = R"({"serverHost":"game.test","applicationId":"A02E3D0A-F36C-4D63-B201-D24F7682B27C",)"
                       R"("secretKey":"C3575FF3-E3C1-46C7-AFE2-D774B3800D55","sharedKey":"gnUUH-rimS-b3hn",)"
                       R"("pluginKey":"k","pluginSecret":"s"})";

// Notes the names of the notifications the online flows send.
class Watcher : public Mediator {
public:
    // Keeps a reference to the fixture's list, so the mediator must be gone before the fixture is;
    // TearDown destroys the Facade for that.
    explicit Watcher(std::vector<std::string>& seen) : Mediator("Watcher"), _seen(seen) {}
    // A name missing from this list is not recorded, and saw() would then report false for it even
    // if it was sent.
    std::vector<const char*> listNotificationInterests() override {
        return {"login_user",
                "login_ok",
                "login_fail",
                "registration_user",
                "registration_user_ok",
                "connection_interrupted",
                "connection_restored",
                "user_disconnect",
                "user_connect",
                "cmd_response",
                "updated_user_data",
                "set_rating_data",
                "open_match",
                "3281",
                "server_try_again",
                "1000",
                "1101",
                "1102",
                "1103",
                "1280",
                "1281"};
    }
    void handleNotification(Notification* n) override { _seen.push_back(n->getName()); }

private:
    std::vector<std::string>& _seen;
};

// The colon belongs to the prefix, so a longer header name starting with the same letters does not
// match. The value is returned untrimmed, and the comparison is case-sensitive; an absent header
// gives an empty string.
std::string header(const engine::HttpRequest& request, const std::string& name) {
    for (const std::string& line : request.headers) {
        if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
    }
    return {};
}

}  // namespace

void OnlineFixture::SetUp() {
    engine::setLogSink([this](const std::string& line) { logLines.push_back(line); });
    // Process id and test name keep the directories of tests running in parallel apart.
    writable = testing::TempDir() + "online-" + std::to_string(::getpid()) + "-" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    ASSERT_EQ(std::system(("rm -rf '" + writable + "' && mkdir -p '" + writable + "'").c_str()), 0);
    engine::FileUtils::getInstance()->setWritablePath(writable);
    ASSERT_TRUE(GameConfig::shared().loadFromText(kConfig));

    std::string error;
    serverDb = ConnectionFactory::open(":memory:", error);
    ASSERT_TRUE(serverDb) << error;
    // Store is built on the database and the processor on the store. The header declares the three
    // in this order, so they are destroyed in reverse.
    serverStore = std::make_unique<Store>(*serverDb);
    // The tables must exist before the seed runs are planted.
    ASSERT_TRUE(serverStore->migrate(error));
    ASSERT_TRUE(SeedRuns::plant(*serverStore, {0, 1, 2}, "", false, error));
    const GameConfig& config = GameConfig::shared();
    server = std::make_unique<CommandProcessor>(
        *serverStore, AccessKeys(config.getApplicationId(), config.getSecretKey(), config.getSharedKey()));

    net = std::make_shared<engine::LoopbackNetBackend>();
    // Stands in for the login endpoint whatever the URL is. Only status 200 counts as success, but
    // a refusal still carries its status and body to the client.
    net->setHttpHandler([this](const engine::HttpRequest& request) -> std::optional<engine::HttpResponse> {
        const LoginReply reply =
            server->login(header(request, "application-id"), header(request, "secret-key"), request.body);
        engine::HttpResponse response;
        response.responseCode = reply.status;
        response.succeeded = reply.status == 200;
        response.body = reply.body;
        return response;
    });
    net->setAcceptHandler([](const std::string&) { return true; });
    answerChannelWith([this](const std::string& envelope) {
        return server->envelope(channel, envelope, "loopback").messages;
    });
    engine::NetService::set(net);

    // Settings come first because UserDataProxy reads the stored profile from them when it is
    // registered. The Watcher comes last, so notifications sent during the registrations above it
    // are not recorded.
    Facade* facade = Facade::getInstance();
    facade->registerProxy(new SettingsProxy());
    facade->registerProxy(new UserDataProxy());
    facade->registerProxy(new LevelDataProxy());
    registerOnlineCommands();
    facade->registerMediator(new Watcher(seen));
}

void OnlineFixture::TearDown() {
    AppServiceWrapper::destroyInstance();
    AppServiceWrapper::setServerOverride("");
    Facade::destroyInstance();
    engine::Director::getInstance()->end();
    engine::NetService::set(nullptr);
    engine::FileUtils::getInstance()->setWritablePath("");
    // The sink installed by SetUp captures this fixture, so it must not stay behind for the next
    // test.
    engine::setLogSink({});
    std::system(("rm -rf '" + writable + "'").c_str());
}

void OnlineFixture::pump(int frames) {
    for (int i = 0; i < frames; ++i) engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
}

std::vector<std::string> OnlineFixture::takeSeen() {
    std::vector<std::string> out;
    out.swap(seen);
    return out;
}

bool OnlineFixture::saw(const std::string& name) const {
    for (const std::string& s : seen) {
        if (s == name) return true;
    }
    return false;
}

std::vector<std::string> OnlineFixture::sentEnvelopes() const {
    std::vector<std::string> out;
    // Only the newest channel is read: after a reconnect, envelopes sent on an earlier channel no
    // longer show up here, and without a channel the list is empty.
    if (!net->lastPeer()) return out;
    for (const auto& message : net->lastPeer()->getReceived()) {
        EXPECT_TRUE(message.binary);
        out.push_back(Utils::decompress_string(message.data.data(), message.data.size()));
    }
    return out;
}

void OnlineFixture::answerChannelWith(std::function<std::vector<std::string>(const std::string&)> answer) {
    // The answer function is copied into the handler, so it may be a temporary at the call.
    // Returning an empty list makes the channel silent.
    net->setMessageHandler([answer](engine::LoopbackNetBackend::Peer& peer,
                                    const engine::LoopbackNetBackend::Peer::Message& message) {
        const std::string text = Utils::decompress_string(message.data.data(), message.data.size());
        for (const std::string& reply : answer(text)) peer.send(Utils::compress_string(reply, 6), true);
    });
}

void OnlineFixture::serverSends(const std::string& json) {
    // A failed ASSERT leaves only this helper; the calling test carries on, though it is marked
    // failed.
    ASSERT_NE(net->lastPeer(), nullptr);
    net->lastPeer()->send(Utils::compress_string(json, 6), true);
}

void OnlineFixture::connect() {
    Facade::getInstance()->sendNotification("login_user");
    // Twelve frames must be enough for the whole exchange, since the login state is checked
    // straight afterwards.
    pump(12);
    ASSERT_TRUE(AppServiceWrapper::getInstance()->isLoggedIn());
}

UserDataProxy* OnlineFixture::profile() const {
    // The cast gives null when no proxy of this type is registered. localProfile() dereferences
    // the result, so it needs the proxy in place.
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}

SettingsProxy* OnlineFixture::settings() const {
    return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
}

LevelDataProxy* OnlineFixture::levels() const {
    return dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
}

UserData* OnlineFixture::localProfile() const {
    return profile()->getUserData();
}
