#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

// A small HTTP and WebSocket server on 127.0.0.1 (a free port) for the network client tests, on a thread of
// its own, plain or over TLS. HTTP: POST answers 200 with "<target>\n<header lines in order>\n\n<body>"; the
// target "/status/N" answers status N; "/slow" never answers. WebSocket: echoes every message with its kind;
// the text "close" makes the server close, "drop" makes it cut the connection without a close handshake.
class NetTestServer {
public:
    // A self-signed certificate for "localhost" and 127.0.0.1, with its key, made for this process.
    struct Certificate {
        std::string certificatePem;
        std::string keyPem;
        // The certificate written to a file, for clients to trust.
        std::string certificateFile;
    };
    static const Certificate& testCertificate();

    // Plain when `tls` is false; otherwise TLS with the test certificate.
    explicit NetTestServer(bool tls = false);
    ~NetTestServer();

    unsigned short port() const { return _port; }
    std::string httpUrl(const std::string& target) const;
    std::string wsUrl(const std::string& target) const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    unsigned short _port = 0;
    bool _tls;
};
