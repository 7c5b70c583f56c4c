/*
 * Exercises the HTTP and WebSocket clients through BeastNetBackend against a real server on the
 * loopback interface. SetUp installs a fresh backend in NetService; a test then starts a request
 * or opens a socket and runs scheduler frames through pumpUntil until a callback has left its mark
 * in a local variable, a Recorder or a delegate. Frames are run by hand because no main loop turns
 * here, so an assertion about a callback has to come after a pump. The checks cover header order,
 * error texts, the order of socket events, deletion inside a callback, and TLS trust.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "NetTestServer.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/net/BeastNetBackend.h"
#include "engine/net/HttpClient.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/net/NetService.h"
#include "engine/net/WebSocket.h"

namespace {

using engine::WebSocket;

// Runs frames until `done` holds or five seconds pass; the callbacks under test only run inside frames.
bool pumpUntil(const std::function<bool()>& done) {
    // The condition is tested before the clock, so one that already holds returns true without
    // running a frame.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        // Scheduler time runs ahead of real time: a frame claims 1/60 s while the loop sleeps for
        // about 1 ms. The sleep also lets the server's thread run.
        engine::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// Gives each test its own plain server and its own backend. The server is a member, so it is
// constructed before SetUp and destroyed after TearDown, and it is still there when the backend is
// taken out of NetService.
class NetClient : public testing::Test {
protected:
    void SetUp() override {
        engine::BeastNetBackend::Timeouts timeouts;
        // Short enough that the "/slow" case ends with a client timeout well inside the five
        // seconds that pumpUntil allows.
        timeouts.request = std::chrono::milliseconds(500);
        engine::NetService::set(std::make_shared<engine::BeastNetBackend>(timeouts));
    }
    void TearDown() override {
        // Clears whichever backend is installed by now; some tests replace the one from SetUp.
        engine::NetService::set(nullptr);
        engine::Director::getInstance()->end();
    }

    // Sends one POST and waits for its callback, which must come on this (the main) thread.
    engine::HttpResponse post(const engine::HttpRequest& request) {
        engine::HttpResponse result;
        bool called = false;
        const auto mainThread = std::this_thread::get_id();
        engine::HttpClient::getInstance()->sendImmediate(request, [&](const engine::HttpResponse& response) {
            EXPECT_EQ(std::this_thread::get_id(), mainThread);
            result = response;
            called = true;
        });
        // EXPECT and not ASSERT, because ASSERT macros need a function returning void. If the wait
        // times out, the test is marked failed and the caller receives a default-constructed
        // response.
        EXPECT_TRUE(pumpUntil([&]() { return called; }));
        return result;
    }

    NetTestServer server;
};

// The server echoes the request as one text: target line, header lines, blank line, body.
// Comparing positions within that text therefore proves the order in which the headers arrived.
TEST_F(NetClient, PostSendsHeadersInOrderAndBody) {
    engine::HttpRequest request;
    request.url = server.httpUrl("/hollow-finch/login");
    request.headers = {"application-type:REST", "Content-Type:text/plain", "Accept: application/json",
                       "application-id:ID"};
    request.body = R"({"uid":"-1", "cmdHash":"x"})";
    const engine::HttpResponse response = post(request);
    ASSERT_TRUE(response.succeeded) << response.errorBuffer;
    EXPECT_EQ(response.responseCode, 200);
    const std::string& echo = response.body;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(echo.rfind("POST /hollow-finch/login\n", 0), 0u) << echo;
    const size_t type = echo.find("application-type:REST\n");
    const size_t content = echo.find("Content-Type:text/plain\n");
    // The request has a space after the colon and the echo has none, so the comparison is with the
    // trimmed value.
    const size_t accept = echo.find("Accept:application/json\n");
    const size_t id = echo.find("application-id:ID\n");
    // npos is the largest size_t, so a missing Content-Type or Accept line already fails one of
    // the comparisons below. A missing last header would pass them, which is why its position is
    // checked here.
    ASSERT_NE(type, std::string::npos);
    ASSERT_NE(id, std::string::npos);
    EXPECT_LT(type, content);
    EXPECT_LT(content, accept);
    EXPECT_LT(accept, id);
    // The client adds Host by itself, with the port, since the test server does not listen on the
    // default one.
    EXPECT_NE(echo.find("Host:127.0.0.1:" + std::to_string(server.port()) + "\n"), std::string::npos);
    EXPECT_EQ(echo.substr(echo.find("\n\n") + 2), request.body);
}

// A status other than success counts as a failure but keeps its code, as with 403 and 500. When no
// HTTP answer arrives at all, the code is 0 and only the text tells the causes apart.
TEST_F(NetClient, FailuresAreReportedWithCodeAndText) {
    struct Case {
        std::string url;
        long code;
        const char* errorPart;
    };
    // A port that nothing listens on: bind one, note it, close it.
    unsigned short closedPort;
    {
        NetTestServer probe;
        closedPort = probe.port();
    }
    const std::vector<Case> cases = {
        {server.httpUrl("/status/403"), 403, "403"},
        {server.httpUrl("/status/500"), 500, "500"},
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", 0, "connect"},
        {server.httpUrl("/slow"), 0, "timed out"},
        {"gopher://127.0.0.1/", 0, "unsupported"},
    };
    for (const Case& c : cases) {
        engine::HttpRequest request;
        request.url = c.url;
        const engine::HttpResponse response = post(request);
        EXPECT_FALSE(response.succeeded) << c.url;
        EXPECT_EQ(response.responseCode, c.code) << c.url;
        // Only a fragment is compared, so the rest of the error text may change freely.
        EXPECT_NE(response.errorBuffer.find(c.errorPart), std::string::npos)
            << c.url << ": " << response.errorBuffer;
    }
}

// Records what a socket reports, in order, as short words.
class Recorder : public WebSocket::Delegate {
public:
    void onOpen(WebSocket*) override { events.push_back("open"); }
    void onMessage(WebSocket*, const WebSocket::Data& data) override {
        // Built from pointer and length, so zero bytes inside a binary message are kept.
        events.push_back((data.isBinary ? "bin:" : "text:") + std::string(data.bytes, data.len));
    }
    void onClose(WebSocket*) override { events.push_back("close"); }
    void onError(WebSocket*, WebSocket::ErrorCode error) override {
        // Each code other than ConnectionFailure is recorded as "error:broken".
        events.push_back(error == WebSocket::ErrorCode::ConnectionFailure ? "error:connect" : "error:broken");
    }
    bool saw(const std::string& event) const {
        for (const auto& e : events) {
            if (e == event) return true;
        }
        return false;
    }
    std::vector<std::string> events;
};

TEST_F(NetClient, WebSocketCarriesBinaryAndTextInOrderThenCloses) {
    Recorder recorder;
    WebSocket socket;
    ASSERT_TRUE(socket.init(recorder, server.wsUrl("/hollow-finch/wsc")));
    EXPECT_EQ(socket.getReadyState(), WebSocket::State::Connecting);
    // Nothing is delivered outside a frame.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The pause gives the connection time to complete in the background; the list must stay empty
    // even so.
    EXPECT_TRUE(recorder.events.empty());
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("open"); }));
    EXPECT_EQ(socket.getReadyState(), WebSocket::State::Open);

    const unsigned char bytes[] = {0x78, 0x00, 0xff, 0x01};
    socket.send(bytes, sizeof bytes);
    socket.send("hello");
    // Echoes that cross our close may be dropped by the close handshake: wait for them first.
    ASSERT_TRUE(pumpUntil([&]() { return recorder.events.size() == 3; }));
    // close() only starts the handshake: the state becomes Closing at once, and Closed is expected
    // after a later frame has delivered the close event.
    socket.close();
    EXPECT_EQ(socket.getReadyState(), WebSocket::State::Closing);
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("close"); }));
    // The explicit length 4 is needed because the second byte is zero; without it the string would
    // end after the first byte.
    const std::vector<std::string> expected = {"open", "bin:" + std::string("\x78\x00\xff\x01", 4),
                                               "text:hello", "close"};
    EXPECT_EQ(recorder.events, expected);
    EXPECT_EQ(socket.getReadyState(), WebSocket::State::Closed);
}

// A close handshake begun by the server yields "close" alone. A cut connection yields an error
// first, and then "close" as well, so "close" is the last event in both cases.
TEST_F(NetClient, WebSocketEndsAreReported) {
    struct Case {
        const char* trigger;
        std::vector<std::string> tail;
    };
    const std::vector<Case> cases = {
        {"close", {"close"}},
        {"drop", {"error:broken", "close"}},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        WebSocket socket;
        ASSERT_TRUE(socket.init(recorder, server.wsUrl("/")));
        ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("open"); }));
        socket.send(c.trigger);
        ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("close"); })) << c.trigger;
        std::vector<std::string> expected = {"open"};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        EXPECT_EQ(recorder.events, expected) << c.trigger;
    }
}

TEST_F(NetClient, WebSocketThatCannotConnectReportsErrorThenClose) {
    unsigned short closedPort;
    {
        NetTestServer probe;
        closedPort = probe.port();
    }
    Recorder recorder;
    WebSocket socket;
    ASSERT_TRUE(socket.init(recorder, "ws://127.0.0.1:" + std::to_string(closedPort) + "/"));
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("close"); }));
    // The failed attempt never reports "open", yet it still ends with "close".
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"error:connect", "close"}));

    WebSocket refused;
    // An http address is refused by init itself.
    EXPECT_FALSE(refused.init(recorder, "http://127.0.0.1/"));
    // The address is valid this time, so the refusal comes from the socket: once used, it cannot
    // be initialised again, even after it has closed.
    EXPECT_FALSE(socket.init(recorder, server.wsUrl("/")));
}

// A delegate that deletes its socket from inside a callback, as the game's connection does.
class DeletingDelegate : public WebSocket::Delegate {
public:
    void onOpen(WebSocket* s) override {
        ++calls;
        // Makes the server cut the connection, which leads to onError below.
        s->send("drop");
    }
    void onMessage(WebSocket*, const WebSocket::Data&) override { ++calls; }
    void onClose(WebSocket*) override { ++calls; }
    void onError(WebSocket*, WebSocket::ErrorCode) override {
        ++calls;
        // Destroys the socket whose callback is still running, so nothing after this line may
        // touch it. The call is counted first.
        socket.reset();
    }
    std::unique_ptr<WebSocket> socket;
    int calls = 0;
};

TEST_F(NetClient, DeletingTheSocketInsideACallbackSilencesIt) {
    DeletingDelegate delegate;
    delegate.socket = std::make_unique<WebSocket>();
    ASSERT_TRUE(delegate.socket->init(delegate, server.wsUrl("/")));
    // The empty pointer is the signal that onError has run.
    ASSERT_TRUE(pumpUntil([&]() { return !delegate.socket; }));
    // Open, then the error that deleted it; the close that would follow never reaches the delegate.
    for (int i = 0; i < 20; ++i) engine::Director::getInstance()->getScheduler()->update(1.0f / 60.0f);
    // One call for onOpen and one for onError; a late onClose would make it 3.
    EXPECT_EQ(delegate.calls, 2);
}

// Checks trust from two sources: a certificate file given to the backend for HTTP, and one given
// to a single socket through init.
TEST_F(NetClient, TlsNeedsATrustedCertificateForTheHost) {
    NetTestServer secure(true);
    const std::string& trusted = NetTestServer::testCertificate().certificateFile;
    engine::HttpRequest request;
    request.url = secure.httpUrl("/hollow-finch/login");
    request.body = "over tls";

    // The system does not know the test certificate: refused.
    const engine::HttpResponse untrusted = post(request);
    EXPECT_FALSE(untrusted.succeeded);
    EXPECT_NE(untrusted.errorBuffer.find("tls handshake"), std::string::npos) << untrusted.errorBuffer;

    engine::BeastNetBackend::Timeouts withTrust;
    withTrust.extraTrust = trusted;
    // Trust settings are passed at construction, so changing them takes a new backend.
    engine::NetService::set(std::make_shared<engine::BeastNetBackend>(withTrust));
    const engine::HttpResponse response = post(request);
    ASSERT_TRUE(response.succeeded) << response.errorBuffer;
    EXPECT_EQ(response.body.substr(response.body.find("\n\n") + 2), "over tls");

    // The certificate names localhost and 127.0.0.1, not other names of the host.
    request.url = "https://127.0.0.2:" + std::to_string(secure.port()) + "/";
    EXPECT_FALSE(post(request).succeeded);

    // A WebSocket told which certificate to trust.
    engine::NetService::set(std::make_shared<engine::BeastNetBackend>());
    Recorder recorder;
    WebSocket socket;
    ASSERT_TRUE(socket.init(recorder, secure.wsUrl("/hollow-finch/wsc"), trusted));
    // Waiting for either event lets a refused handshake end the wait early instead of using up the
    // five seconds.
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("open") || recorder.saw("close"); }));
    socket.send("secret");
    ASSERT_TRUE(pumpUntil([&]() { return recorder.events.size() == 2; }));
    socket.close();
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("close"); }));
    EXPECT_EQ(recorder.events, (std::vector<std::string>{"open", "text:secret", "close"}));
}

}  // namespace

namespace {

// The trust store is read only for secure connections, once per certificate file.
TEST_F(NetClient, TlsSettingsAreMadeOnlyForSecureConnections) {
    // The test keeps its own pointer to the concrete type, because it reads the backend's counter
    // after handing it to the service.
    auto backend = std::make_shared<engine::BeastNetBackend>();
    engine::NetService::set(backend);
    engine::HttpRequest request;
    request.url = server.httpUrl("/hollow-finch/login");
    ASSERT_TRUE(post(request).succeeded);
    Recorder recorder;
    WebSocket plain;
    ASSERT_TRUE(plain.init(recorder, server.wsUrl("/hollow-finch/wsc")));
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("open"); }));
    plain.close();
    ASSERT_TRUE(pumpUntil([&]() { return recorder.saw("close"); }));
    // Neither the plain request nor the plain WebSocket may have built a TLS context.
    EXPECT_EQ(backend->tlsContextsMade(), 0u);

    NetTestServer secure(true);
    request.url = secure.httpUrl("/hollow-finch/login");
    // The responses are ignored: this backend does not trust the test certificate, but the context
    // is needed before that is found out. The second request must reuse the first one's context,
    // so the count stays at 1.
    post(request);
    post(request);
    EXPECT_EQ(backend->tlsContextsMade(), 1u);
}

}  // namespace
