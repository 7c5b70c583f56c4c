#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "server/transport/ServerOptions.h"

class StoreWorker;
class VerifierPool;
class WebHandler;

// The network side of pendula-server on Boost.Beast: accepts connections (capped in all and per address),
// serves POST "/hollow-finch/login", GET "/health" and the WebSocket channel "/hollow-finch/wsc", where every
// message is one zlib-compressed envelope (capped compressed and inflated, rate-limited per connection).
// Requests go to the store worker (a run first to the verifier pool, which re-simulates it); answers come
// back in order. I/O runs on `ServerOptions::ioThreads`
// threads (the calling thread of `run` and others it starts), each connection on a strand of its own, so
// that parsing, checking and compressing use every core.
class GameServer {
public:
    // `verifiers` (borrowed) re-simulates the runs of 1102 before they go to the store; `site` (borrowed, may
    // be null) answers the pages, the API, the console and "/metrics".
    GameServer(const ServerOptions& options, StoreWorker& worker, VerifierPool& verifiers, WebHandler* site = nullptr);
    ~GameServer();

    // Binds and listens; false with `error` set when it cannot.
    bool listen(std::string& error);
    // The port listened on (the chosen one when the options asked for 0).
    uint16_t port() const;
    // Serves until the server has shut down: after SIGTERM or SIGINT (or `shutdown`), it stops accepting,
    // answers what it has taken, closes every channel with "going away", and returns.
    void run();
    // Starts the graceful shutdown; any thread.
    void shutdown();
    // The I/O threads `run` uses: the option, or else the cores this process may run on.
    static size_t ioThreads(const ServerOptions& options);
    // The verifier threads for the options: the option, or else the cores this process may run on.
    static size_t verifierThreads(const ServerOptions& options);

private:
    class Impl;
    std::unique_ptr<Impl> _impl;
};
