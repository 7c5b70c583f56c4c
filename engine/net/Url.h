#pragma once

#include <optional>
#include <string>

namespace engine {

// The parts of an "http", "https", "ws" or "wss" URL the network backends connect with.
struct Url {
    // Lower-case scheme.
    std::string scheme;
    std::string host;
    // The port as text: the URL's own, or the scheme's default (80 or 443).
    std::string port;
    // Path and query, "/" when the URL has none.
    std::string target;

    // True for "https" and "wss".
    bool isSecure() const { return scheme == "https" || scheme == "wss"; }
    // The value of a Host header: the host, with ":port" when it is not the scheme's default.
    std::string hostHeader() const;

    // Splits `text`; nothing when the scheme is not one of the four, the host is empty or the port is not a
    // number from 1 to 65535. IPv6 hosts are written in brackets ("ws://[::1]:8080/"). Any thread.
    static std::optional<Url> parse(const std::string& text);
};

}  // namespace engine
