#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

// One HTTP request for the web pages, as the transport reads it.
struct WebRequest {
    std::string method;
    std::string target;
    std::string body;
    // The peer's address (for rate limits and the audit).
    std::string peer;
    // Headers the pages and the console read.
    std::string host;
    std::string origin;
    std::string cookie;
    std::string contentType;
    std::string consoleToken;
    // The request came over TLS.
    bool secure = false;
};

struct WebResponse {
    int status = 200;
    std::string contentType = "application/json";
    // Seconds a cache may keep the answer (0: not stored at all).
    int maxAge = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// What answers the HTTP requests that are not the game's own (login, health, the channel): the web pages,
// their API, the operator console and the metrics. Any thread; `handle` answers through `reply` from whichever
// thread finishes the work.
class WebHandler {
public:
    using Reply = std::function<void(WebResponse response)>;

    virtual ~WebHandler() = default;
    // True for the paths it answers (the sessions hand it every such request).
    virtual bool serves(const std::string& target) const = 0;
    virtual void handle(const WebRequest& request, Reply reply) = 0;
};
