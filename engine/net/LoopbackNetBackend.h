#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/net/NetBackend.h"

namespace engine {

// An in-process network for tests: HTTP requests go to a handler function, WebSocket connections to a peer
// object the test drives as the server side. It answers synchronously; the front classes still deliver every
// callback on the main thread at the start of the next frame, as with the real network.
// Main thread only.
class LoopbackNetBackend : public NetBackend {
public:
    // The server side of one WebSocket connection.
    class Peer {
    public:
        struct Message {
            std::string data;
            bool binary;
        };

        const std::string& getUrl() const { return _url; }
        // What the client sent, in order.
        const std::vector<Message>& getReceived() const { return _received; }
        // True once either side closed the connection or it failed.
        bool isClosed() const { return _closed; }
        // Sends a message to the client; ignored once closed.
        void send(const std::string& data, bool binary);
        // Closes from the server side: the client hears onClose.
        void close();
        // Breaks the connection: the client hears onError.
        void fail(const std::string& what);

    private:
        friend class LoopbackNetBackend;
        class Transport;

        std::string _url;
        std::vector<Message> _received;
        std::shared_ptr<WebSocketEvents> _events;
        std::function<void(Peer&, const Message&)> _onMessage;
        bool _closed = false;
    };

    // Answers one request, or nothing to leave it pending (see completePendingHttp).
    using HttpHandler = std::function<std::optional<HttpResponse>(const HttpRequest&)>;
    // Decides whether a connection to a URL opens; false makes it fail.
    using AcceptHandler = std::function<bool(const std::string& url)>;
    // Hears every message a client sends on an open connection.
    using MessageHandler = std::function<void(Peer& peer, const Peer::Message& message)>;

    void setHttpHandler(HttpHandler handler) { _httpHandler = std::move(handler); }
    void setAcceptHandler(AcceptHandler handler) { _acceptHandler = std::move(handler); }
    void setMessageHandler(MessageHandler handler) { _messageHandler = std::move(handler); }

    // Every request seen, in order.
    const std::vector<HttpRequest>& getHttpRequests() const { return _requests; }
    size_t pendingHttpCount() const { return _pending.size(); }
    // Answers the oldest pending request; false when none is pending.
    bool completePendingHttp(const HttpResponse& response);

    // Every connection opened (or refused), oldest first; borrowed, valid while the backend lives.
    const std::vector<std::shared_ptr<Peer>>& getPeers() const { return _peers; }
    // The newest connection, or null.
    Peer* lastPeer() const { return _peers.empty() ? nullptr : _peers.back().get(); }

    void performHttp(const HttpRequest& request, std::function<void(HttpResponse)> done) override;
    std::shared_ptr<WebSocketTransport> openWebSocket(const std::string& url, const std::string& caFile,
                                                      std::shared_ptr<WebSocketEvents> events) override;

private:
    HttpHandler _httpHandler;
    AcceptHandler _acceptHandler;
    MessageHandler _messageHandler;
    std::vector<HttpRequest> _requests;
    std::deque<std::function<void(HttpResponse)>> _pending;
    std::vector<std::shared_ptr<Peer>> _peers;
};

}  // namespace engine
