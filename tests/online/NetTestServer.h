#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// A small HTTP and WebSocket server on 127.0.0.1 (a free port) for the network client tests, on a thread of
// its own. HTTP: POST answers 200 with "<target>\n<header lines in order>\n\n<body>"; the target
// "/status/N" answers status N; "/slow" never answers. WebSocket: echoes every message with its kind;
// the text "close" makes the server close, "drop" makes it cut the connection without a close handshake.
class NetTestServer {
public:
    NetTestServer();
    ~NetTestServer();

    unsigned short port() const { return _port; }
    std::string httpUrl(const std::string& target) const;
    std::string wsUrl(const std::string& target) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    unsigned short _port = 0;
};
