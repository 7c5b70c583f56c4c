/*
 * Splits URL text by hand into scheme, host, port and target, and rebuilds a Host header value
 * from those parts. Parsing cuts at "://", then at the first "/", "?" or "#", and reads what lies
 * between as host and port. The scheme is settled first because the default port depends on it.
 */
#include "engine/net/Url.h"

#include <algorithm>
#include <cctype>

namespace engine {

namespace {

std::string defaultPort(const std::string& scheme) {
    return scheme == "https" || scheme == "wss" ? "443" : "80";
}

// The five-character limit and the digits-only test run before std::stol, so it can neither
// overflow nor throw. "65536" passes both and is stopped by the range check.
bool validPort(const std::string& port) {
    if (port.empty() || port.size() > 5) return false;
    if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

}  // namespace

std::string Url::hostHeader() const {
    // A colon in the host means an IPv6 address, whose brackets `parse` removed; "::1" with port
    // "8080" gives "[::1]:8080".
    const std::string name = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    return port == defaultPort(scheme) ? name : name + ":" + port;
}

std::optional<Url> Url::parse(const std::string& text) {
    const size_t schemeEnd = text.find("://");
    if (schemeEnd == std::string::npos) return std::nullopt;
    Url url;
    url.scheme = text.substr(0, schemeEnd);
    std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (url.scheme != "http" && url.scheme != "https" && url.scheme != "ws" && url.scheme != "wss") {
        return std::nullopt;
    }
    const size_t authorityStart = schemeEnd + 3;
    const size_t targetStart = text.find_first_of("/?#", authorityStart);
    // With no delimiter targetStart is npos, and the count is still large enough for substr to
    // take the whole rest.
    const std::string authority = text.substr(authorityStart, targetStart - authorityStart);
    url.target = targetStart == std::string::npos ? "/" : text.substr(targetStart);
    const size_t fragment = url.target.find('#');
    if (fragment != std::string::npos) url.target.erase(fragment);
    if (url.target.empty() || url.target[0] != '/') url.target.insert(0, "/");
    if (authority.find('@') != std::string::npos) return std::nullopt;

    std::string portText;
    if (!authority.empty() && authority[0] == '[') {
        const size_t close = authority.find(']');
        if (close == std::string::npos) return std::nullopt;
        url.host = authority.substr(1, close - 1);
        const std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return std::nullopt;
            portText = rest.substr(1);
            if (portText.empty()) return std::nullopt;
        }
    } else {
        const size_t colon = authority.find(':');
        url.host = authority.substr(0, colon);
        if (colon != std::string::npos) {
            portText = authority.substr(colon + 1);
            // A colon with nothing after it is refused here, because an empty portText later
            // selects the default port.
            if (portText.empty()) return std::nullopt;
        }
    }
    if (url.host.empty()) return std::nullopt;
    url.port = portText.empty() ? defaultPort(url.scheme) : portText;
    if (!validPort(url.port)) return std::nullopt;
    return url;
}

}  // namespace engine
