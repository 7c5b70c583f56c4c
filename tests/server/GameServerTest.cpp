#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <rapidjson/document.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Log.h"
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
#include "server/metrics/Metrics.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/transport/GameServer.h"

namespace {

// The server is built with these keys and the requests send the same constants, so both sides
// change together.
const char kAppId[] = "A02E3D0A-F36C-4D63-B201-D24F7682B27C";
const char kSecret[] = "C3575FF3-E3C1-46C7-AFE2-D774B3800D55";
const char kShared[] = "gnUUH-rimS-b3hn";

// Runs frames until `done` holds or five seconds pass; the network callbacks arrive inside frames.
bool pumpUntil(const std::function<bool()>& done) {
    // A steady clock keeps the limit right if the system time is changed.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The condition is tested before the deadline, so one that already holds returns at once
    // without a frame. A timeout only returns false; the caller has to assert on it.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        engine::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
        // The pause gives the server thread time to work. Scheduler time runs ahead of real time,
        // since each step counts as a sixtieth of a second.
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

// Reads one top-level member as text: {"command_id":1999} gives "1999". Bad JSON, a non-object or
// a missing key gives an empty string, and a value that is neither a string nor an int gives "?".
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
        startServer();
    }

    void startServer() {
        std::string error;
        worker = std::make_unique<StoreWorker>(*processor);
        verifiers = std::make_unique<VerifierPool>(1);
        server = std::make_unique<GameServer>(options, *worker, *verifiers);
        ASSERT_TRUE(server->listen(error)) << error;
        thread = std::thread([this]() { server->run(); });
    }

    // Runs the server again on the same database with the options as they are now.
    void restartServer() {
        stopServer();
        startServer();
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

    // Turns the asynchronous client into a blocking call by pumping frames until the callback has
    // run. A timeout is recorded as a failure and a default response is returned, so the test goes
    // on.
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

    // The uid "-1" asks for a new account, any other logs in to that one. The uid is pasted into
    // the JSON unescaped, so it must hold no quotes or backslashes.
    engine::HttpResponse login(const std::string& uid) {
        return request("/hollow-finch/login",
                       {"application-type:REST", "Content-Type:text/plain", "Accept: application/json",
                        std::string("application-id:") + kAppId, "application-version:v1",
                        std::string("secret-key:") + kSecret},
                       "{\"uid\":\"" + uid + "\", \"cmdHash\":\"Ab12Cd34:" + kShared + "\"}");
    }

    // Registers and logs in; sets uid and token.
    void account() {
        // Takes two requests: the first registers and returns the uid, the second logs in with it
        // and returns the token.
        uid = member(login("-1").body, "uid");
        token = member(login(uid).body, "token");
        ASSERT_FALSE(token.empty());
    }

    // An empty withToken means the fixture's own token, so this helper cannot send an empty one in
    // its place.
    std::string envelope(int id, const std::string& withToken = "") const {
        return "{\"command_id\":" + std::to_string(id) + ",\"cmdHash\":\"x1y2z3w4:" + kShared +
               "\",\"uid\":\"" + uid + "\",\"token\":\"" + (withToken.empty() ? token : withToken) + "\"}";
    }

    void connect(Channel& channel) {
        ASSERT_TRUE(channel.socket.init(channel, "ws://" + base() + "/hollow-finch/wsc"));
        // Waiting for either outcome makes a refusal fail at once instead of after five seconds.
        // The asserts leave only this helper, so the calling test still continues.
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
    // The health path exists but refuses this kind of request, while the channel's path asked for
    // by plain HTTP is as unknown as a made-up one.
    const std::vector<Case> cases = {{"/health", 405}, {"/nowhere", 404}, {"/hollow-finch/wsc", 404}};
    for (const Case& c : cases) EXPECT_EQ(request(c.path, {}, "x").responseCode, c.code) << c.path;
    const engine::HttpResponse refused = request("/hollow-finch/login", {"application-id:nope"}, "{}");
    EXPECT_EQ(refused.responseCode, 403);
    // An answer did arrive, yet an error status counts as not succeeded.
    EXPECT_FALSE(refused.succeeded);
    account();
    EXPECT_EQ(uid.size(), 32u);
}

TEST_F(GameServerTest, ChannelAnswersCompressedEnvelopesInOrder) {
    account();
    Channel channel;
    connect(channel);
    channel.sendEnvelope(envelope(1000));
    // Written out by hand because envelope() has no place for userWorldData. Level 0 is the one
    // SetUp planted. Both envelopes leave before any reply is awaited, so the checks below prove
    // the order of the answers.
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
    // Nine envelopes meet an allowance of five, so four are dropped. The wait below regains about
    // 0.0002 of an envelope, too little for a sixth answer.
    for (int i = 0; i < 9; ++i) channel.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return channel.messages.size() >= 5; }));
    pumpFor(200);
    EXPECT_EQ(channel.messages.size(), 5u);
}

TEST_F(GameServerTest, RepeatedEnvelopesWithoutALoginCloseTheChannel) {
    account();
    Channel channel;
    connect(channel);
    // As long as a uid but not the token the login gave. Two such envelopes are tolerated and the
    // third reaches maxRejectedEnvelopes; three stay under the burst of 5, so the rate limit plays
    // no part in the close.
    const std::string wrong(32, 'a');
    channel.sendEnvelope(envelope(1000, wrong));
    channel.sendEnvelope(envelope(1000, wrong));
    pumpFor(100);
    EXPECT_FALSE(channel.closed);
    channel.sendEnvelope(envelope(1000, wrong));
    EXPECT_TRUE(pumpUntil([&]() { return channel.closed; }));
    EXPECT_TRUE(channel.messages.empty());
}

TEST_F(GameServerTest, AClientThatDoesNotAnswerTheClosingHandshakeIsCutOff) {
    options.envelopesPerSecond = 1000;
    options.envelopeBurst = 1000;
    restartServer();
    account();
    boost::asio::io_context io;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws(io);
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), server->port()});
    ws.handshake(base(), "/hollow-finch/wsc");
    ws.binary(true);
    // Three envelopes with a wrong login: the server closes the channel. The client never reads its close
    // and sends on instead (a flood would): the server stops reading and cuts it off, it does not read on
    // while it waits for an answer.
    const std::string wrong = ZlibText::compress(envelope(1000, std::string(32, 'a')), 9);
    for (int i = 0; i < 3; ++i) ws.write(boost::asio::buffer(wrong));
    const std::string junk(1024, 'j');
    const auto start = std::chrono::steady_clock::now();
    boost::system::error_code ec;
    while (!ec && std::chrono::steady_clock::now() - start < std::chrono::seconds(4)) {
        ws.write(boost::asio::buffer(junk), ec);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(ec) << "still open 4 s after the close (it has 2 s to answer)";
}

TEST_F(GameServerTest, ConnectionsPerAddressAreCapped) {
    // Each socket is given its channel as delegate, so channels are held by pointer and keep their
    // addresses when the vector grows.
    std::vector<std::unique_ptr<Channel>> channels;
    for (size_t i = 0; i < options.maxConnectionsPerAddress; ++i) {
        channels.push_back(std::make_unique<Channel>());
        connect(*channels.back());
    }
    Channel refused;
    // Starting the connection succeeds even for the fifth channel; the refusal only shows later,
    // as a close without an open.
    ASSERT_TRUE(refused.socket.init(refused, "ws://" + base() + "/hollow-finch/wsc"));
    ASSERT_TRUE(pumpUntil([&]() { return refused.closed; }));
    EXPECT_FALSE(refused.open);
    // A slot comes back when a connection ends.
    channels.back()->socket.close();
    ASSERT_TRUE(pumpUntil([&]() { return channels.back()->closed; }));
    // The server thread may free the slot slightly after the client sees its own close.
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
    // The whole request is written before anything is read, as simple clients do.
    boost::beast::error_code ec;
    http::write(socket, request, ec);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response, ec);
    return response;
}

boost::beast::http::response<boost::beast::http::string_body> rawGet(uint16_t port, const std::string& target) {
    namespace http = boost::beast::http;
    boost::asio::io_context ioc;
    boost::asio::ip::tcp::socket socket(ioc);
    socket.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    http::request<http::string_body> request(http::verb::get, target, 11);
    request.set(http::field::host, "127.0.0.1");
    boost::beast::error_code ec;
    http::write(socket, request, ec);
    boost::beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response, ec);
    return response;
}

TEST_F(GameServerTest, OversizedRequestsAreAnsweredAsHttpSays) {
    // A refused request's connection lives on while the rest of it is read: room for the tries in a row.
    options.maxConnectionsPerAddress = 64;
    restartServer();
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
        {"a body far over the login cap", login, std::string(4 << 20, ' '), 413},
        {"headers over the cap", bigHeaders, "{}", 431},
        {"headers over the cap and a large body", bigHeaders, std::string(6 << 20, ' '), 431},
    };
    // Every try reads the answer: the server takes the rest of the request before it closes.
    for (const Case& c : cases)
        for (int attempt = 0; attempt < 10; ++attempt)
            EXPECT_EQ(rawRequest(server->port(), "/hollow-finch/login", c.headers, c.body).result_int(), c.status)
                << c.what << ", try " << attempt;
}

TEST_F(GameServerTest, RegistrationsAndLoginsAreRateLimitedPerAddress) {
    const std::vector<std::pair<std::string, std::string>> keys = {{"application-id", kAppId},
                                                                   {"secret-key", kSecret}};
    const std::string registration = std::string("{\"uid\":\"-1\", \"cmdHash\":\"Ab12Cd34:") + kShared + "\"}";
    std::string firstUid;
    // Five registrations from one address pass and the sixth is refused with 429.
    for (int i = 0; i < 5; ++i) {
        auto answer = rawRequest(server->port(), "/hollow-finch/login", keys, registration);
        ASSERT_EQ(answer.result_int(), 200u) << i;
        if (firstUid.empty()) firstUid = member(answer.body(), "uid");
    }
    auto refused = rawRequest(server->port(), "/hollow-finch/login", keys, registration);
    EXPECT_EQ(refused.result_int(), 429u);
    const std::string wait(refused[boost::beast::http::field::retry_after]);
    // Checked before the conversion, since std::stoi throws on an empty string.
    ASSERT_FALSE(wait.empty());
    EXPECT_GT(std::stoi(wait), 0);
    // Logins have a bucket of their own: the accounts made still log in, up to their burst.
    const std::string loginBody =
        "{\"uid\":\"" + firstUid + "\", \"cmdHash\":\"Ab12Cd34:" + std::string(kShared) + "\"}";
    int loggedIn = 0;
    unsigned last = 0;
    // Stops at the first 429. The bound of 40 ends the loop if no limit applies, and the last
    // check then fails.
    for (int i = 0; i < 40 && last != 429u; ++i) {
        last = rawRequest(server->port(), "/hollow-finch/login", keys, loginBody).result_int();
        if (last == 200u) ++loggedIn;
    }
    // A lower bound and not an exact count, as the bucket may refill while the loop runs.
    EXPECT_GE(loggedIn, 20);
    EXPECT_EQ(last, 429u);
}

TEST_F(GameServerTest, RequestsWithWrongKeysSpendNothingOfTheAddressBudget) {
    // A refused request's connection lives on a moment after its answer: room for the thirty in a row.
    options.maxConnectionsPerAddress = 64;
    restartServer();
    const std::string registration = std::string("{\"uid\":\"-1\", \"cmdHash\":\"Ab12Cd34:") + kShared + "\"}";
    const std::string wrongHash = "{\"uid\":\"-1\", \"cmdHash\":\"Ab12Cd34:not-the-key\"}";
    struct Wrong {
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
    };
    const std::vector<Wrong> wrong = {
        {{{"application-id", "nobody"}, {"secret-key", kSecret}}, registration},
        {{{"application-id", kAppId}, {"secret-key", "guess"}}, registration},
        {{{"application-id", kAppId}, {"secret-key", kSecret}}, wrongHash},
    };
    for (int round = 0; round < 10; ++round)
        for (const Wrong& w : wrong)
            EXPECT_EQ(rawRequest(server->port(), "/hollow-finch/login", w.headers, w.body).result_int(), 403u);
    // The registration burst of the address is whole.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(rawRequest(server->port(), "/hollow-finch/login",
                             {{"application-id", kAppId}, {"secret-key", kSecret}}, registration)
                      .result_int(),
                  200u)
            << i;
}

// A raw WebSocket connection on the channel path, for sending frames the client library never would.
struct RawChannel {
    explicit RawChannel(uint16_t port) : ws(ioc) {
        ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"), port});
        ws.handshake("127.0.0.1", "/hollow-finch/wsc");
    }
    // Writes the start of a masked binary frame announcing `length` payload bytes, and `sent` of them.
    void startFrame(uint64_t length, size_t sent) {
        std::string bytes = {'\x82', '\xff'};
        for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<char>((length >> shift) & 0xff));
        bytes += std::string(4, '\0');  // a zero mask leaves the payload as it is
        bytes += std::string(sent, 'x');
        // The server may close the connection before it has all of it.
        boost::beast::error_code ignored;
        boost::asio::write(ws.next_layer(), boost::asio::buffer(bytes), ignored);
    }
    // True when the server closes the connection within `seconds`.
    bool closedWithin(double seconds) {
        ws.next_layer().non_blocking(true);
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        char byte;
        while (std::chrono::steady_clock::now() < end) {
            boost::beast::error_code ec;
            ws.next_layer().read_some(boost::asio::buffer(&byte, 1), ec);
            if (ec && ec != boost::asio::error::would_block) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    boost::asio::io_context ioc;
    boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws;
};

TEST_F(GameServerTest, ChannelsWithoutALoginOrWithAMessageThatNeverEndsAreClosed) {
    options.authSeconds = 1;
    options.messageSeconds = 1;
    options.idleSeconds = 300;
    restartServer();
    account();
    // Silent: closed once the login time is over.
    Channel silent;
    connect(silent);
    // With a live login it stays, however long the login time.
    Channel player;
    connect(player);
    player.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return player.messages.size() == 1; }));
    // A message begun and fed a byte now and then: closed once the message time is over.
    RawChannel trickle(server->port());
    trickle.startFrame(3000, 10);
    ASSERT_TRUE(pumpUntil([&]() { return silent.closed; }));
    EXPECT_TRUE(trickle.closedWithin(3.0));
    pumpFor(500);
    EXPECT_FALSE(player.closed);
    player.sendEnvelope(envelope(1000));
    EXPECT_TRUE(pumpUntil([&]() { return player.messages.size() == 2; }));
}

TEST_F(GameServerTest, AtTheChannelCapTheOldestChannelWithoutALoginMakesRoom) {
    options.maxConnections = 40;
    options.maxConnectionsPerAddress = 40;
    options.authSeconds = 60;
    restartServer();
    const size_t cap = ServerOptions::channelCap(options.maxConnections);
    std::vector<std::unique_ptr<RawChannel>> silent;
    for (size_t i = 0; i < cap; ++i) silent.push_back(std::make_unique<RawChannel>(server->port()));
    // Silent channels fill the cap; a player still gets one, and the oldest silent channel goes.
    account();
    Channel player;
    connect(player);
    player.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return player.messages.size() == 1; }));
    EXPECT_TRUE(silent.front()->closedWithin(3.0));
    for (size_t i = 1; i < silent.size(); ++i) EXPECT_FALSE(silent[i]->closedWithin(0.01)) << i;
    silent.clear();
    // Channels with a live login never make room: with the cap full of them a new channel is refused.
    std::vector<std::unique_ptr<Channel>> players;
    for (size_t i = 1; i < cap; ++i) {
        players.push_back(std::make_unique<Channel>());
        connect(*players.back());
        players.back()->sendEnvelope(envelope(1000));
        ASSERT_TRUE(pumpUntil([&]() { return players.back()->messages.size() == 1; })) << i;
    }
    EXPECT_THROW(RawChannel refused(server->port()), boost::system::system_error);
    pumpFor(200);
    EXPECT_FALSE(player.closed);
    for (const auto& other : players) EXPECT_FALSE(other->closed);
}

TEST_F(GameServerTest, UnfinishedMessagesShareABudgetAndNewLargeOnesPastItAreRefused) {
    options.maxCompressedBytes = 256 * 1024;
    options.partialBudgetBytes = 1 << 20;
    options.maxConnectionsPerAddress = 16;
    options.messageSeconds = 60;
    options.authSeconds = 60;
    restartServer();
    // Each sends 200 KB of a 250 KB frame and stops: four or five fit the budget (a message whose frame
    // announces more than is left is refused at its first bytes), the others are closed.
    std::vector<std::unique_ptr<RawChannel>> held;
    for (int i = 0; i < 8; ++i) {
        held.push_back(std::make_unique<RawChannel>(server->port()));
        held.back()->startFrame(250 * 1024, 200 * 1024);
    }
    int closed = 0;
    for (auto& channel : held)
        if (channel->closedWithin(closed == 0 ? 3.0 : 0.3)) ++closed;
    EXPECT_GE(closed, 3);
    EXPECT_LE(closed, 4) << "what fits the budget is held";
    // 1 KB of the next one is refused at once, though it would fit: its frame says how large it will be.
    RawChannel announced(server->port());
    announced.startFrame(250 * 1024, 1024);
    EXPECT_TRUE(announced.closedWithin(3.0));
    // Small messages still get through: an honest envelope is answered.
    account();
    Channel player;
    connect(player);
    player.sendEnvelope(envelope(1000));
    EXPECT_TRUE(pumpUntil([&]() { return player.messages.size() == 1; }));
}

TEST_F(GameServerTest, EnvelopeBytesAreRateLimitedPerAccountAndPerAddress) {
    options.maxInflatedBytes = 64 * 1024;
    options.envelopeBurst = 10;
    struct Case {
        const char* what;
        double accountRate;
        double addressRate;
    };
    // Bursts are the larger of 32 (account) or 16 (address) seconds' worth and the inflated cap: 64 KB here.
    for (const Case& c : {Case{"per account", 100.0, 1e9}, Case{"per address", 1e9, 100.0}}) {
        SCOPED_TRACE(c.what);
        options.accountBytesPerSecond = c.accountRate;
        options.accountBurstBytes = c.accountRate < 1e9 ? 64 * 1024 : 1e12;
        options.addressBytesPerSecond = c.addressRate;
        options.addressBurstBytes = c.addressRate < 1e9 ? 64 * 1024 : 1e12;
        restartServer();
        account();
        Channel player;
        connect(player);
        // Envelopes of about 15 KB (under the cap of envelopes without a run): four fit the 64 KB burst,
        // the fifth and sixth are dropped.
        std::string pad;
        for (int i = 0; i < 70; ++i) pad += std::string(i ? "," : "") + "\"" + std::string(200, 'p') + "\"";
        std::string heavy = envelope(1000);
        heavy.insert(heavy.size() - 1, ",\"pad\":[" + pad + "]");
        for (int i = 0; i < 6; ++i) player.sendEnvelope(heavy);
        pumpFor(500);
        EXPECT_EQ(player.messages.size(), 4u);
        // Over its budget the channel reads nothing, not even the close, until the budget refills or the
        // server stops (next).
        player.socket.close();
    }
}

TEST_F(GameServerTest, AMessageSureToBeOverItsAddressBudgetIsDroppedBeforeItIsInflated) {
    options.maxInflatedBytes = 64 * 1024;
    options.envelopeBurst = 10;
    account();
    std::string pad;
    for (int i = 0; i < 70; ++i) pad += std::string(i ? "," : "") + "\"" + std::string(200, 'p') + "\"";
    std::string heavy = envelope(1000);
    heavy.insert(heavy.size() - 1, ",\"pad\":[" + pad + "]");
    // Four envelopes of about 15 KB leave 1 KB of the address's budget; then 3 KB that inflate to nothing
    // (no zlib stream): over the budget by their compressed size, they are not even inflated.
    options.addressBytesPerSecond = 1.0;
    options.addressBurstBytes = 4.0 * static_cast<double>(heavy.size()) + 1024;
    restartServer();
    std::mutex linesMutex;
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    });
    Channel player;
    connect(player);
    for (int i = 0; i < 4; ++i) player.sendEnvelope(heavy);
    ASSERT_TRUE(pumpUntil([&]() { return player.messages.size() == 4; }));
    const std::string junk(3000, 'j');
    player.socket.send(reinterpret_cast<const unsigned char*>(junk.data()), junk.size());
    const auto said = [&](const char* what) {
        std::lock_guard<std::mutex> lock(linesMutex);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(pumpUntil([&]() { return said("over the rate limit of its address's bytes"); }));
    EXPECT_FALSE(said("dropped a message"));
    engine::setLogSink({});
}

TEST_F(GameServerTest, AChannelOverItsAddressBudgetIsNotReadUntilTheBudgetRefills) {
    options.envelopesPerSecond = 1000;
    options.envelopeBurst = 1000;
    // 2 KB that are no envelope still spend 2 KB of the address's 4 KB: the third is over.
    const std::string junk(2048, 'j');
    const auto sendJunk = [&](Channel& channel, int count) {
        for (int i = 0; i < count; ++i)
            channel.socket.send(reinterpret_cast<const unsigned char*>(junk.data()), junk.size());
    };
    const auto dropped = []() { return ServerMetrics::instance().envelopes(0); };
    options.addressBurstBytes = 4096;
    {
        // The budget does not refill within the test: after the message over it (and the one read along
        // with it) the channel reads nothing more, however much is sent.
        options.addressBytesPerSecond = 1;
        restartServer();
        Channel flood;
        connect(flood);
        const uint64_t before = dropped();
        sendJunk(flood, 40);
        ASSERT_TRUE(pumpUntil([&]() { return dropped() >= before + 4; }));
        pumpFor(500);
        EXPECT_LE(dropped(), before + 4);
        EXPECT_FALSE(flood.closed);
    }
    {
        // It refills in half a second: the channel reads on, and the envelope after the junk is answered.
        options.addressBytesPerSecond = 4096;
        restartServer();
        account();
        Channel player;
        connect(player);
        const uint64_t before = dropped();
        sendJunk(player, 4);
        player.sendEnvelope(envelope(1000));
        ASSERT_TRUE(pumpUntil([&]() { return player.messages.size() == 1; }));
        EXPECT_GE(dropped(), before + 4);
    }
}

TEST_F(GameServerTest, RepeatedMisdeedsAreLoggedOnceAndCounted) {
    options.envelopesPerSecond = 1000;
    options.envelopeBurst = 1000;
    restartServer();
    std::mutex linesMutex;
    std::vector<std::string> lines;
    engine::setLogSink([&](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    });
    const std::shared_ptr<void> restoreSink(nullptr, [](void*) { engine::setLogSink({}); });
    const auto count = [&](const char* what) {
        std::lock_guard<std::mutex> lock(linesMutex);
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(what) != std::string::npos; });
    };
    Channel player;
    connect(player);
    // Twelve messages that are no zlib stream, each dropped.
    const uint64_t droppedBefore = ServerMetrics::instance().envelopes(0);
    const std::string junk(100, 'j');
    for (int i = 0; i < 12; ++i) player.socket.send(reinterpret_cast<const unsigned char*>(junk.data()), junk.size());
    ASSERT_TRUE(pumpUntil([&]() { return ServerMetrics::instance().envelopes(0) >= droppedBefore + 12; }));
    EXPECT_EQ(count(": dropped a message: "), 1);
    EXPECT_EQ(count("127.0.0.1: dropped a message: "), 1);
    // The rest is counted, and said when the server stops.
    stopServer();
    EXPECT_EQ(count(": dropped a message: "), 2);
    EXPECT_EQ(count("(and 11 more like it in the last "), 1);
}

TEST_F(GameServerTest, AFailedStoreAnswersTryAgainAndHealthSaysSo) {
    EXPECT_EQ(member(rawGet(server->port(), "/health").body(), "status"), "ok");
    account();
    // Claiming a name fails as on a full disk (set up while the store thread is idle).
    ASSERT_TRUE(db->execute("CREATE TRIGGER full_disk BEFORE INSERT ON name_keys "
                            "BEGIN SELECT RAISE(FAIL, 'database or disk is full'); END")
                    .ok);
    Channel player;
    connect(player);
    const std::string rename = "{\"command_id\":1281,\"cmdHash\":\"x1y2z3w4:" + std::string(kShared) +
                               "\",\"uid\":\"" + uid + "\",\"token\":\"" + token +
                               "\",\"userData\":{\"name\":\"Full Disk\",\"objectId\":\"";
    // The profile's object id, from a first answer.
    player.sendEnvelope(envelope(1000));
    ASSERT_TRUE(pumpUntil([&]() { return player.messages.size() == 1; }));
    rapidjson::Document profile;
    profile.Parse(player.messages[0].c_str());
    ASSERT_TRUE(profile.IsObject() && profile.HasMember("userData"));
    player.sendEnvelope(rename + profile["userData"]["objectId"].GetString() + "\"}}");
    ASSERT_TRUE(pumpUntil([&]() { return player.messages.size() == 2; }));
    rapidjson::Document answer;
    answer.Parse(player.messages[1].c_str());
    ASSERT_TRUE(answer.IsObject() && answer.HasMember("errorCode")) << player.messages[1];
    EXPECT_EQ(answer["command_id"].GetInt(), 1281);
    EXPECT_EQ(answer["errorCode"]["error_id"].GetInt(), 4);
    auto health = rawGet(server->port(), "/health");
    EXPECT_EQ(health.result_int(), 503u);
    EXPECT_EQ(member(health.body(), "status"), "store failing");
}

TEST_F(GameServerTest, ShutdownAnswersWhatItTookThenCloses) {
    account();
    Channel channel;
    connect(channel);
    channel.sendEnvelope(envelope(1000));
    // The first answer shows the channel is working before the shutdown is tried.
    ASSERT_TRUE(pumpUntil([&]() { return channel.messages.size() == 1; }));
    channel.sendEnvelope(envelope(1000));
    // Wait until the server has the second envelope, then stop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    server->shutdown();
    // Both answers must have arrived by the time the close is seen, so the second was sent before
    // the connection ended.
    ASSERT_TRUE(pumpUntil([&]() { return channel.closed; }));
    EXPECT_EQ(channel.messages.size(), 2u);
    // After this join the thread is no longer joinable, so stopServer() in TearDown returns at
    // once.
    thread.join();
    worker->stop();
    EXPECT_FALSE(login("-1").succeeded);
}

TEST_F(GameServerTest, AChannelStillOpenWhenTheGraceRunsOutGoesWithTheServer) {
    options.shutdownGraceMs = 0;
    restartServer();
    // The client answers nothing, so the server's close is still waiting for it when the grace is over.
    RawChannel silent(server->port());
    server->shutdown();
    thread.join();
    verifiers->stop();
    worker->stop();
    // The waiting handlers and the channel they hold go with the server; the channel took itself out of
    // the server's lists after those were gone (a use after free).
    server.reset();
    EXPECT_TRUE(silent.closedWithin(2));
}

}  // namespace
