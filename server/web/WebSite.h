#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "server/transport/RateLimiter.h"
#include "server/transport/WebHandler.h"
#include "server/metrics/Metrics.h"

class Store;

// How the site is set up.
struct WebSiteOptions {
    // The pages, scripts and styles (server/web/static, installed under share/pendula-server/web).
    std::string staticDirectory;
    // The level scenes the server ships ("level<N>.json"), drawn by the run viewer.
    std::string levelDirectory;
    // The text tables ("text_<lang>.json"), for the pages' texts and the level titles.
    std::string textDirectory;
    // The levels with a board.
    std::vector<int32_t> levels;
    // A file of operator keys, one "name key" a line; empty leaves the console closed.
    std::string operatorKeyFile;
    // Keys the clients know (the console refuses an operator key equal to one of them).
    std::vector<std::string> clientKeys;
    // The server listens on loopback only: the console may then be reached without TLS.
    bool loopbackOnly = false;
    int boardPageSize = 50;
    // Milliseconds since the epoch (a test may fix the clock).
    std::function<int64_t()> clock;
};

// The public pages (levels, boards, players, the run viewer), their JSON API under "/api/", the operator
// console under "/console" and "/metrics", served by pendula-server itself. Pages are static files that
// draw what the API answers; player names only ever reach the page as text. Database work runs on the
// store threads through `StoreRunner`; `handle` may be called from any thread and answers through `reply`
// from whichever thread finishes the work.
class WebSite : public WebHandler {
public:
    // Runs `work` on a store thread inside its transaction (false undoes it), then `done` with whether it
    // was committed; false when the work could not even be queued.
    using StoreRunner =
        std::function<bool(std::function<bool(Store& store)> work, std::function<void(bool committed)> done)>;

    // Null with `error` set when a file it needs cannot be read.
    static std::unique_ptr<WebSite> create(WebSiteOptions options, StoreRunner runner, std::string& error);
    ~WebSite() override;

    bool serves(const std::string& target) const override;
    void handle(const WebRequest& request, Reply reply) override;

private:
    WebSite(WebSiteOptions options, StoreRunner runner);
    struct Session {
        std::string operatorName;
        // The token every form of the session sends back.
        std::string csrf;
        int64_t expiresMs = 0;
    };
    // The last sample of the channel figures, so that the console shows rates over the time between looks.
    struct Figures {
        std::chrono::steady_clock::time_point at;
        std::map<int32_t, uint64_t> envelopes;
        std::array<uint64_t, ServerMetrics::kBuckets.size() + 1> latency{};
        bool sampled = false;
        std::string last;
    };

    WebResponse file(const std::string& name) const;
    WebResponse missing() const;
    // Hands `work` to the store; answers 503 when it cannot be queued.
    void query(std::function<bool(Store&)> work, std::function<void(bool)> done, const Reply& reply);
    void api(const std::string& path, const std::string& params, const Reply& reply);
    void console(const WebRequest& request, const std::string& path, const std::string& params,
                 const Reply& reply);
    WebResponse figures();
    // The operator of the request's session, or none.
    std::shared_ptr<Session> session(const WebRequest& request);
    int64_t now() const;

    WebSiteOptions _options;
    StoreRunner _runner;
    // name → (content type, bytes)
    std::map<std::string, std::pair<std::string, std::string>> _files;
    std::map<int32_t, std::string> _scenes;
    std::map<std::string, std::string> _texts;
    // Operator name → digest of their key.
    std::vector<std::pair<std::string, std::string>> _operators;

    std::mutex _mutex;
    // Digest of a session cookie → session.
    std::map<std::string, std::shared_ptr<Session>> _sessions;
    std::map<std::string, RateLimiter> _attempts;
    std::unique_ptr<Figures> _figures;
};
