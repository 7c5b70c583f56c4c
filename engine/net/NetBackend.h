#pragma once

#include <functional>
#include <memory>
#include <string>

namespace engine {

struct HttpRequest;
struct HttpResponse;

// What a backend reports about one WebSocket connection. A backend may call these from any thread, in order:
// `onOpen` once (or never when the connection fails), then messages, then exactly one of `onClose` or
// `onError`; nothing after that.
class WebSocketEvents {
public:
    virtual ~WebSocketEvents();
    virtual void onOpen() = 0;
    virtual void onMessage(std::string data, bool binary) = 0;
    // The connection ended with a close handshake or was closed by us.
    virtual void onClose() = 0;
    // The connection failed or broke; `what` says how.
    virtual void onError(std::string what) = 0;
};

// One WebSocket connection held by a backend. Any thread.
class WebSocketTransport {
public:
    virtual ~WebSocketTransport();
    // Queues one message; messages leave in the order queued. Ignored once closing.
    virtual void send(std::string data, bool binary) = 0;
    // Sends what is queued, then closes; the events end with `onClose`.
    virtual void close() = 0;
    // Stops reporting events at once (the owner is gone) and closes.
    virtual void abandon() = 0;
};

// Where HTTP requests and WebSocket connections go: the real network (BeastNetBackend) or an in-process
// server for tests (LoopbackNetBackend). Callbacks may arrive on any thread; the front classes (HttpClient,
// WebSocket) move them to the main thread; NetService says which backend this process uses.
class NetBackend {
public:
    virtual ~NetBackend();

    // Performs `request` and calls `done` exactly once with the outcome.
    virtual void performHttp(const HttpRequest& request, std::function<void(HttpResponse)> done) = 0;
    // Starts a connection to `url`; `events` hear how it goes. `caFile` names extra trusted certificates for
    // "wss" ("" uses the system's).
    virtual std::shared_ptr<WebSocketTransport> openWebSocket(const std::string& url,
                                                              const std::string& caFile,
                                                              std::shared_ptr<WebSocketEvents> events) = 0;
};

}  // namespace engine
