#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace engine {

class WebSocketTransport;

// A WebSocket client connection. Every delegate call arrives on the main thread at the start of a frame,
// never from inside a call of this object. After `onError` the delegate also hears `onClose` (unless it
// deleted the socket). Deleting the socket closes it and silences it at once. Main thread only.
class WebSocket {
public:
    enum class State { Connecting, Open, Closing, Closed };
    enum class ErrorCode { ConnectionFailure, Unknown };

    // One received message; the bytes are valid during the delegate call only.
    struct Data {
        const char* bytes;
        size_t len;
        bool isBinary;
    };

    // Hears what happens to a socket; the socket does not own it.
    class Delegate {
    public:
        virtual ~Delegate();
        virtual void onOpen(WebSocket* socket) = 0;
        virtual void onMessage(WebSocket* socket, const Data& data) = 0;
        virtual void onClose(WebSocket* socket) = 0;
        virtual void onError(WebSocket* socket, ErrorCode error) = 0;
    };

    WebSocket();
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    // Starts connecting to `url` ("ws://" or "wss://"), reporting to `delegate` (borrowed; it must outlive
    // the socket or delete it first). `caFilePath` names extra trusted certificates ("" uses the system's).
    // False, reporting nothing, when the URL cannot be used or the socket was started already.
    bool init(Delegate& delegate, const std::string& url, const std::string& caFilePath = "");

    // Queues a text message; ignored unless open.
    void send(const std::string& text);
    // Queues a binary message; ignored unless open.
    void send(const unsigned char* data, size_t length);
    // Sends what is queued, then closes; `onClose` follows.
    void close();

    State getReadyState() const { return _state; }
    const std::string& getUrl() const { return _url; }

private:
    class Relay;
    friend class Relay;

    Delegate* _delegate = nullptr;
    std::string _url;
    State _state = State::Closed;
    bool _started = false;
    std::shared_ptr<Relay> _relay;
    std::shared_ptr<WebSocketTransport> _transport;
};

}  // namespace engine
