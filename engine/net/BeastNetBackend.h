#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "engine/net/NetBackend.h"

namespace engine {

// The real network: HTTP/1.1 and WebSocket over TCP, with TLS for "https" and "wss" (peer certificate and
// host name verified against the system's trusted certificates). One I/O thread of its own runs every socket;
// callbacks arrive on that thread. Destroying the backend stops the thread after cancelling what is open.
// Any thread may call it.
class BeastNetBackend : public NetBackend {
public:
    struct Timeouts {
        // Resolving, connecting and the handshakes.
        std::chrono::milliseconds connect{10000};
        // A whole HTTP exchange.
        std::chrono::milliseconds request{30000};
        // A PEM file of certificates trusted besides the system's, for every TLS connection ("" for none).
        std::string extraTrust;
    };

    // Largest HTTP response body and WebSocket message accepted.
    static constexpr size_t kMaxMessageBytes = 8 * 1024 * 1024;

    BeastNetBackend();
    explicit BeastNetBackend(Timeouts timeouts);
    ~BeastNetBackend() override;

    void performHttp(const HttpRequest& request, std::function<void(HttpResponse)> done) override;
    std::shared_ptr<WebSocketTransport> openWebSocket(const std::string& url, const std::string& caFile,
                                                      std::shared_ptr<WebSocketEvents> events) override;
    // How many TLS settings (each a read of the trust store) were made so far; plain connections make none.
    // Any thread.
    size_t tlsContextsMade() const;

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
