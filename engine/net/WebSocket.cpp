/*
 * Connects a main-thread socket object to a backend that may report from any thread. `init` hands
 * the backend a relay instead of the socket; the relay queues each event for the main thread,
 * where it updates `_state` and then calls the delegate. Because `_state` is touched only there,
 * it needs no lock.
 */
#include "engine/net/WebSocket.h"

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Log.h"
#include "engine/net/NetService.h"
#include "engine/net/Url.h"

namespace engine {

WebSocket::Delegate::~Delegate() = default;

// Carries the backend's events to the main thread; `owner` is cleared (on the main thread) when the socket
// goes away, so events queued before that find nobody.
class WebSocket::Relay : public WebSocketEvents, public std::enable_shared_from_this<Relay> {
public:
    explicit Relay(WebSocket* socket) : owner(socket) {}

    void onOpen() override {
        post([](WebSocket& socket) {
            socket._state = State::Open;
            socket._delegate->onOpen(&socket);
        });
    }

    void onMessage(std::string data, bool binary) override {
        // The queued closure owns the bytes, so the `Data` pointing into them stays valid
        // throughout the delegate call.
        auto message = std::make_shared<std::string>(std::move(data));
        post([message, binary](WebSocket& socket) {
            const Data received{message->data(), message->size(), binary};
            socket._delegate->onMessage(&socket, received);
        });
    }

    void onClose() override {
        post([](WebSocket& socket) {
            socket._state = State::Closed;
            socket._delegate->onClose(&socket);
        });
    }

    void onError(std::string what) override {
        auto self = shared_from_this();
        post([self, what](WebSocket& socket) {
            // Read before `_state` is overwritten: a failure while Connecting gives
            // ConnectionFailure, one while Open or Closing gives Unknown.
            const bool wasOpen = socket._state == State::Open || socket._state == State::Closing;
            engine::log("WebSocket %s: %s", wasOpen ? "broke" : "could not connect", what.c_str());
            socket._state = State::Closed;
            socket._delegate->onError(&socket, wasOpen ? ErrorCode::Unknown : ErrorCode::ConnectionFailure);
            // The delegate may have deleted the socket in `onError`, leaving `socket` dangling;
            // `owner` is then null, so it is tested again.
            if (self->owner) self->owner->_delegate->onClose(self->owner);
        });
    }

    WebSocket* owner;

private:
    template <typename Function>
    void post(Function function) {
        // Keeps the relay alive until the function runs, even if the socket is gone by then.
        // `owner` is tested inside the function, on the thread that clears it.
        auto self = shared_from_this();
        Director::getInstance()->getScheduler()->performFunctionInMainThread([self, function]() {
            if (self->owner) function(*self->owner);
        });
    }
};

WebSocket::WebSocket() = default;

WebSocket::~WebSocket() {
    // Silences events already queued, which `abandon` cannot recall from the scheduler.
    if (_relay) _relay->owner = nullptr;
    if (_transport) _transport->abandon();
}

bool WebSocket::init(Delegate& delegate, const std::string& url, const std::string& caFilePath) {
    // `_started` is never reset, so a closed socket cannot be reused; a rejected URL leaves it
    // false, and `init` may be called again.
    if (_started) return false;
    const auto parsed = Url::parse(url);
    if (!parsed || (parsed->scheme != "ws" && parsed->scheme != "wss")) return false;
    _started = true;
    _delegate = &delegate;
    _url = url;
    _state = State::Connecting;
    _relay = std::make_shared<Relay>(this);
    _transport = NetService::get()->openWebSocket(url, caFilePath, _relay);
    return true;
}

void WebSocket::send(const std::string& text) {
    if (_state == State::Open) _transport->send(text, false);
}

void WebSocket::send(const unsigned char* data, size_t length) {
    if (_state == State::Open)
        _transport->send(std::string(reinterpret_cast<const char*>(data), length), true);
}

void WebSocket::close() {
    // Also covers a socket never started: its state is Closed and `_transport` is null.
    if (_state != State::Connecting && _state != State::Open) return;
    _state = State::Closing;
    _transport->close();
}

}  // namespace engine
