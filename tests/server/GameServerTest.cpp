#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <rapidjson/document.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Ref.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/net/NetBackend.h"
#include "engine/net/WebSocket.h"
#include "protocol/ZlibText.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/StoreWorker.h"
#include "server/pipeline/VerifierPool.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/transport/GameServer.h"

namespace {

const char kAppId[] = "A02E3D0A-F36C-4D63-B201-D24F7682B27C";
const char kSecret[] = "C3575FF3-E3C1-46C7-AFE2-D774B3800D55";
const char kShared[] = "gnUUH-rimS-b3hn";

// Runs frames until `done` holds or five seconds pass; the network callbacks arrive inside frames.
bool pumpUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Pumps frames for a while, for checking that something does not happen.
void pumpFor(int milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        engine::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

std::string member(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember(key)) return {};
    const auto& value = document[key];
    if (value.IsString()) return value.GetString();
    if (value.IsInt()) return std::to_string(value.GetInt());
    return "?";
}

// A channel connection that keeps every inflated message it receives.
class Channel : public engine::WebSocket::Delegate {
public:
    void onOpen(engine::WebSocket*) override { open = true; }
    void onMessage(engine::WebSocket*, const engine::WebSocket::Data& data) override {
        messages.push_back(ZlibText::inflate(data.bytes, data.len));
    }
    void onClose(engine::WebSocket*) override { closed = true; }
    void onError(engine::WebSocket*, engine::WebSocket::ErrorCode) override { failed = true; }

    void sendEnvelope(const std::string& json) {
        const std::string packed = ZlibText::compress(json, 9);
        socket.send(reinterpret_cast<const unsigned char*>(packed.data()), packed.size());
    }

    engine::WebSocket socket;
    std::vector<std::string> messages;
    bool open = false;
    bool closed = false;
    bool failed = false;
};

class GameServerTest : public testing::Test {
protected:
    void SetUp() override {
        options.port = 0;
        options.maxCompressedBytes = 4096;
        options.maxInflatedBytes = 64 * 1024;
        options.envelopesPerSecond = 0.001;
        options.envelopeBurst = 5;
        options.maxConnectionsPerAddress = 4;
        options.maxRejectedEnvelopes = 3;
        std::string error;
        db = ConnectionFactory::open(":memory:", error);
        ASSERT_TRUE(db) << error;
        store = std::make_unique<Store>(*db);
        ASSERT_TRUE(store->migrate(error));
        ASSERT_TRUE(SeedRuns::plant(*store, {0}, "", false, error));
        engine::AutoreleasePool::shared().drain();
        processor = std::make_unique<CommandProcessor>(*store, AccessKeys(kAppId, kSecret, kShared));
        worker = std::make_unique<StoreWorker>(*processor);
        verifiers = std::make_unique<VerifierPool>(1);
        server = std::make_unique<GameServer>(options, *worker, *verifiers);
        ASSERT_TRUE(server->listen(error)) << error;
        thread = std::thread([this]() { server->run(); });
    }

    void TearDown() override {
        stopServer();
        engine::Director::getInstance()->end();
    }

    void stopServer() {
        if (!thread.joinable()) return;
        server->shutdown();
        thread.join();
        verifiers->stop();
        worker->stop();
        engine::AutoreleasePool::shared().drain();
    }

    std::string base() const { return "127.0.0.1:" + std::to_string(server->port()); }

    engine::HttpResponse request(const std::string& path, const std::vector<std::string>& headers,
                                 const std::string& body) {
        engine::HttpRequest r;
        r.url = "http://" + base() + path;
        r.headers = headers;
        r.body = body;
        engine::HttpResponse result;
        bool done = false;
        engine::HttpClient::getInstance()->sendImmediate(r, [&](const engine::HttpResponse& response) {
            result = response;
            done = true;
        });
        EXPECT_TRUE(pumpUntil([&]() { return done; }));
        return result;
    }

    engine::HttpResponse login(const std::string& uid) {
        return request("/hollow-finch/login",
                       {"application-type:REST", "Content-Type:text/plain", "Accept: application/json",
                        std::string("application-id:") + kAppId, "application-version:v1",
                        std::string("secret-key:") + kSecret},
                       "{\"uid\":\"" + uid + "\", \"cmdHash\":\"Ab12Cd34:" + kShared + "\"}");
    }

    // Registers and logs in; sets uid and token.
    void account() {
        uid = member(login("-1").body, "uid");
        token = member(login(uid).body, "token");
        ASSERT_FALSE(token.empty());
    }

    std::string envelope(int id, const std::string& withToken = "") const {
        return "{\"command_id\":" + std::to_string(id) + ",\"cmdHash\":\"x1y2z3w4:" + kShared +
               "\",\"uid\":\"" + uid + "\",\"token\":\"" + (withToken.empty() ? token : withToken) + "\"}";
    }

    void connect(Channel& channel) {
        ASSERT_TRUE(channel.socket.init(channel, "ws://" + base() + "/hollow-finch/wsc"));
        ASSERT_TRUE(pumpUntil([&]() { return channel.open || channel.closed; }));
        ASSERT_TRUE(channel.open);
    }

    ServerOptions options;
    std::unique_ptr<SqlConnection> db;
    std::unique_ptr<Store> store;
    std::unique_ptr<CommandProcessor> processor;
    std::unique_ptr<StoreWorker> worker;
    std::unique_ptr<VerifierPool> verifiers;
    std::unique_ptr<GameServer> server;
    std::thread thread;
    std::string uid;
    std::string token;
};

TEST_F(GameServerTest, HttpRoutes) {
    struct Case {
        const char* path;
        long code;
    };
    const std::vector<Case> cases = {{"/health", 405}, {"/nowhere", 404}, {"/hollow-finch/wsc", 404}};
    for (const Case& c : cases) EXPECT_EQ(request(c.path, {}, "x").responseCode, c.code) << c.path;
    const engine::HttpResponse refused = request("/hollow-finch/login", {"application-id:nope"}, "{}");
    EXPECT_EQ(refused.responseCode, 403);
    EXPECT_FALSE(refused.succeeded);
    account();
    EXPECT_EQ(uid.size(), 32u);
}

TEST_F(GameServerTest, ChannelAnswersCompressedEnvelopesInOrder) {
    account();
    Channel channel;
    connect(channel);
    channel.sendEnvelope(envelope(1000));
    channel.sendEnvelope("{\"command_id\":1101,\"cmdHash\":\"x1y2z3w4:" + std::string(kShared) +
                         "\",\"uid\":\"" + uid + "\",\"token\":\"" + token +
                         "\",\"userWorldData\":{\"level\":0,\"version\":1}}");
    ASSERT_TRUE(pumpUntil([&]() { return channel.messages.size() == 2; }));
    EXPECT_EQ(member(channel.messages[0], "command_id"), "1999");
    EXPECT_EQ(member(channel.messages[1], "command_id"), "2102");
}

TEST_F(GameServerTest, MalformedAndOversizedInputIsDroppedAndTheChannelGoesOn) {
    account();
    Channel channel;
    connect(channel);
    channel.socket.send(envelope(1000));  // a text frame
    const unsigned char garbage[] = {1, 2, 3, 4, 5};
    channel.socket.send(garbage, sizeof garbage);
    // Inflates far past the cap from a small message.
    const std::string bomb = ZlibText::compress(std::string(1 << 20, ' '), 9);
    ASSERT_LT(bomb.size(), options.maxCompressedBytes);
    channel.socket.send(reinterpret_cast<const unsigned char*>(bomb.data()), bomb.size());
    channel.sendEnvelope("{\"command_id\":");
    channel.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return !channel.messages.empty(); }));
    pumpFor(100);
    ASSERT_EQ(channel.messages.size(), 1u);
    EXPECT_EQ(member(channel.messages[0], "command_id"), "1999");
    EXPECT_FALSE(channel.closed);

    // A whole envelope with bytes after its zlib stream, and one cut short (on a channel of their own: the
    // rate limit counts per connection).
    Channel second;
    connect(second);
    const std::string packed = ZlibText::compress(envelope(1000), 9);
    const std::string trailing = packed + "garbage";
    second.socket.send(reinterpret_cast<const unsigned char*>(trailing.data()), trailing.size());
    second.socket.send(reinterpret_cast<const unsigned char*>(packed.data()), packed.size() - 3);
    second.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return !second.messages.empty(); }));
    pumpFor(100);
    EXPECT_EQ(second.messages.size(), 1u);

    // Past the compressed cap the server closes the connection.
    std::string big(options.maxCompressedBytes + 1, 'x');
    channel.socket.send(reinterpret_cast<const unsigned char*>(big.data()), big.size());
    EXPECT_TRUE(pumpUntil([&]() { return channel.closed; }));
}

TEST_F(GameServerTest, EnvelopesOverTheRateAreDropped) {
    account();
    Channel channel;
    connect(channel);
    for (int i = 0; i < 9; ++i) channel.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return channel.messages.size() >= 5; }));
    pumpFor(200);
    EXPECT_EQ(channel.messages.size(), 5u);
}

TEST_F(GameServerTest, RepeatedEnvelopesWithoutALoginCloseTheChannel) {
    account();
    Channel channel;
    connect(channel);
    const std::string wrong(32, 'a');
    channel.sendEnvelope(envelope(1000, wrong));
    channel.sendEnvelope(envelope(1000, wrong));
    pumpFor(100);
    EXPECT_FALSE(channel.closed);
    channel.sendEnvelope(envelope(1000, wrong));
    EXPECT_TRUE(pumpUntil([&]() { return channel.closed; }));
    EXPECT_TRUE(channel.messages.empty());
}

TEST_F(GameServerTest, ConnectionsPerAddressAreCapped) {
    std::vector<std::unique_ptr<Channel>> channels;
    for (size_t i = 0; i < options.maxConnectionsPerAddress; ++i) {
        channels.push_back(std::make_unique<Channel>());
        connect(*channels.back());
    }
    Channel refused;
    ASSERT_TRUE(refused.socket.init(refused, "ws://" + base() + "/hollow-finch/wsc"));
    ASSERT_TRUE(pumpUntil([&]() { return refused.closed; }));
    EXPECT_FALSE(refused.open);
    // A slot comes back when a connection ends.
    channels.back()->socket.close();
    ASSERT_TRUE(pumpUntil([&]() { return channels.back()->closed; }));
    pumpFor(50);
    Channel again;
    connect(again);
}

// One HTTP request on a connection of its own, read with Beast so that every header of the answer is seen.
boost::beast::http::response<boost::beast::http::string_body> rawRequest(
    uint16_t port, const std::string& target, const std::vector<std::pair<std::string, std::string>>& headers,
    const std::string& body) {
    namespace http = boost::beast::http;
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket socket(ioc);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> request(http::verb::post, target, 11);
    request.set(http::field::host, "127.0.0.1");
    for (const auto& header : headers) request.set(header.first, header.second);
    request.body() = body;
    request.prepare_payload();
    http::write(socket, request);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    boost::beast::error_code ec;
    http::read(socket, buffer, response, ec);
    return response;
}

TEST_F(GameServerTest, OversizedRequestsAreAnsweredAsHttpSays) {
    const std::vector<std::pair<std::string, std::string>> login = {
        {"application-id", kAppId}, {"secret-key", kSecret}};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        unsigned status;
    };
    std::vector<std::pair<std::string, std::string>> bigHeaders = login;
    bigHeaders.emplace_back("x-filler", std::string(9000, 'h'));
    const std::vector<Case> cases = {
        {"a body over the login cap", login, std::string(20000, ' '), 413},
        {"headers over the cap", bigHeaders, "{}", 431},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rawRequest(server->port(), "/hollow-finch/login", c.headers, c.body).result_int(), c.status)
            << c.what;
    }
}

TEST_F(GameServerTest, RegistrationsAndLoginsAreRateLimitedPerAddress) {
    const std::vector<std::pair<std::string, std::string>> keys = {{"application-id", kAppId},
                                                                   {"secret-key", kSecret}};
    const std::string registration = std::string("{\"uid\":\"-1\", \"cmdHash\":\"Ab12Cd34:") + kShared + "\"}";
    std::string firstUid;
    for (int i = 0; i < 5; ++i) {
        auto answer = rawRequest(server->port(), "/hollow-finch/login", keys, registration);
        ASSERT_EQ(answer.result_int(), 200u) << i;
        if (firstUid.empty()) firstUid = member(answer.body(), "uid");
    }
    auto refused = rawRequest(server->port(), "/hollow-finch/login", keys, registration);
    EXPECT_EQ(refused.result_int(), 429u);
    const std::string wait(refused[boost::beast::http::field::retry_after]);
    ASSERT_FALSE(wait.empty());
    EXPECT_GT(std::stoi(wait), 0);
    // Logins have a bucket of their own: the accounts made still log in, up to their burst.
    const std::string loginBody =
        "{\"uid\":\"" + firstUid + "\", \"cmdHash\":\"Ab12Cd34:" + std::string(kShared) + "\"}";
    int loggedIn = 0;
    unsigned last = 0;
    for (int i = 0; i < 40 && last != 429u; ++i) {
        last = rawRequest(server->port(), "/hollow-finch/login", keys, loginBody).result_int();
        if (last == 200u) ++loggedIn;
    }
    EXPECT_GE(loggedIn, 20);
    EXPECT_EQ(last, 429u);
}

TEST_F(GameServerTest, ShutdownAnswersWhatItTookThenCloses) {
    account();
    Channel channel;
    connect(channel);
    channel.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return channel.messages.size() == 1; }));
    channel.sendEnvelope(envelope(1000));
    // Wait until the server has the second envelope, then stop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->shutdown();
    ASSERT_TRUE(pumpUntil([&]() { return channel.closed; }));
    EXPECT_EQ(channel.messages.size(), 2u);
    thread.join();
    worker->stop();
    EXPECT_FALSE(login("-1").succeeded);
}

}  // namespace
