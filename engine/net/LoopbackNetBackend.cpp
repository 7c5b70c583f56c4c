/*
 * Plays the network in memory, without threads. HTTP requests are recorded and then answered by a
 * handler, refused, or kept waiting; an opened socket gets a Peer acting as the server's end.
 * Calls on either end reach the other directly, inside the caller's own call, and the Peer's
 * _closed flag stops delivery both ways.
 */
#include "engine/net/LoopbackNetBackend.h"

namespace engine {

// The client's end of a loopback connection.
class LoopbackNetBackend::Peer::Transport : public WebSocketTransport {
public:
    explicit Transport(std::shared_ptr<Peer> peer) : _peer(std::move(peer)) {}

    void send(std::string data, bool binary) override {
        if (_peer->_closed) return;
        _peer->_received.push_back({std::move(data), binary});
        if (_peer->_onMessage) _peer->_onMessage(*_peer, _peer->_received.back());
    }

    void close() override { _peer->close(); }

    void abandon() override {
        // The events are dropped without onClose, so the client hears nothing more.
        _peer->_events.reset();
        _peer->_closed = true;
    }

private:
    std::shared_ptr<Peer> _peer;
};

void LoopbackNetBackend::Peer::send(const std::string& data, bool binary) {
    if (!_closed && _events) _events->onMessage(data, binary);
}

void LoopbackNetBackend::Peer::close() {
    if (_closed) return;
    // Set before the callback, so a close made from inside onClose returns at once.
    _closed = true;
    if (auto events = std::move(_events)) events->onClose();
}

void LoopbackNetBackend::Peer::fail(const std::string& what) {
    if (_closed) return;
    _closed = true;
    if (auto events = std::move(_events)) events->onError(what);
}

bool LoopbackNetBackend::completePendingHttp(const HttpResponse& response) {
    if (_pending.empty()) return false;
    auto done = std::move(_pending.front());
    // Removed before `done` runs, so the callback can safely issue another request that joins the
    // queue.
    _pending.pop_front();
    done(response);
    return true;
}

void LoopbackNetBackend::performHttp(const HttpRequest& request, std::function<void(HttpResponse)> done) {
    _requests.push_back(request);
    std::optional<HttpResponse> response;
    if (_httpHandler) {
        response = _httpHandler(request);
    } else {
        HttpResponse refused;
        refused.errorBuffer = "connect: Connection refused";
        response = refused;
    }
    // A handler that returns no response leaves the request waiting for completePendingHttp, which
    // answers the oldest first.
    if (response) {
        done(*response);
    } else {
        _pending.push_back(std::move(done));
    }
}

std::shared_ptr<WebSocketTransport> LoopbackNetBackend::openWebSocket(
    const std::string& url, const std::string&, std::shared_ptr<WebSocketEvents> events) {
    auto peer = std::make_shared<Peer>();
    peer->_url = url;
    peer->_onMessage = _messageHandler;
    _peers.push_back(peer);
    if (_acceptHandler && _acceptHandler(url)) {
        peer->_events = std::move(events);
        // onOpen runs before the transport is returned, so the client does not hold it yet at that
        // point.
        peer->_events->onOpen();
    } else {
        peer->_closed = true;
        events->onError("connect: Connection refused");
    }
    return std::make_shared<Peer::Transport>(peer);
}

}  // namespace engine
