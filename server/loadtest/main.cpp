// pendula-loadtest: opens N concurrent simulated players against a pendula-server on this machine; each
// registers, logs in and runs one match's envelopes. Prints the envelopes per second the server answered
// and the latency percentiles. Only loopback addresses are accepted, and the run is bounded in players
// and time.
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "LoadClient.h"
#include "engine/base/Ref.h"
#include "game/match/StampData.h"
#include "game/online/GameConfig.h"

namespace {

constexpr int kMaxClients = 5000;
constexpr int kMaxSeconds = 600;

int usage() {
    std::fprintf(stderr,
                 "usage: pendula-loadtest --server 127.0.0.1:PORT --config CONFIG.json [--clients N] "
                 "[--timeout SECONDS] [--compression 0-9]\n"
                 "  N players at once (default 100, at most %d), each: register, log in, 1000, 1101, 1102,\n"
                 "  1280, 1103. Prints envelopes per second and p50/p99 latencies.\n",
                 kMaxClients);
    return 2;
}

// The run every player sends: a 90-second race sampled ten times a second, three scores.
std::string matchRun() {
    StampData* run = StampData::create();
    run->addConfigStamp(false, true, false);
    for (int i = 0; i < 900; ++i) {
        const float t = 0.1f * static_cast<float>(i);
        run->addStateStamp(t, b2Vec2(-3.0f + 0.005f * i, 1.0f + 0.01f * (i % 50)), b2Vec2(0.4f, -0.2f), 0.7f);
        if (i % 16 == 0)
            run->addRopeStamp(t, b2Vec2(-3.0f + 0.005f * i, 1.0f), b2Vec2(-1.5f, 4.0f + 0.1f * (i % 7)));
        if (i % 50 == 0) run->addForceStamp(t, b2Vec2(1.5f, 4.0f));
    }
    run->addStarStamp(0.1f, StampData::StarStamp::Created, "star_0_A");
    for (int k = 1; k <= 3; ++k) run->addStarStamp(28.5f * k, StampData::StarStamp::Scored, "0");
    run->invert();
    return run->toJsonText();
}

double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    const size_t index =
        std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size())));
    std::nth_element(values.begin(), values.begin() + static_cast<long>(index), values.end());
    return values[index];
}

bool isLoopback(const std::string& host) {
    if (host == "localhost") return true;
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(host, ec);
    return !ec && address.is_loopback();
}

}  // namespace

int main(int argc, char** argv) {
    std::string server, config;
    int clients = 100;
    int timeout = 120;
    int compression = 9;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--server") {
            server = value;
        } else if (arg == "--config") {
            config = value;
        } else if (arg == "--clients") {
            clients = std::atoi(value.c_str());
        } else if (arg == "--timeout") {
            timeout = std::atoi(value.c_str());
        } else if (arg == "--compression") {
            compression = std::atoi(value.c_str());
        } else {
            return usage();
        }
    }
    const size_t colon = server.rfind(':');
    if (server.empty() || config.empty() || colon == std::string::npos || clients < 1 ||
        clients > kMaxClients || timeout < 1 || timeout > kMaxSeconds || compression < 0 || compression > 9) {
        return usage();
    }
    const std::string host = server.substr(0, colon);
    const std::string port = server.substr(colon + 1);
    if (!isLoopback(host)) {
        std::fprintf(stderr, "pendula-loadtest: only loopback servers may be loaded (got %s)\n",
                     host.c_str());
        return 2;
    }
    GameConfig keys;
    if (!keys.loadFromFile(config)) {
        std::fprintf(stderr, "pendula-loadtest: cannot read %s\n", config.c_str());
        return 1;
    }
    // Every player holds a socket: make room for them.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }

    MatchScript script;
    script.applicationId = keys.getApplicationId();
    script.secretKey = keys.getSecretKey();
    script.sharedKey = keys.getSharedKey();
    script.run = matchRun();
    script.compression = compression;

    boost::asio::io_context ioc(1);
    std::vector<LoadResult> results;
    results.reserve(static_cast<size_t>(clients));
    const auto started = std::chrono::steady_clock::now();
    for (int i = 0; i < clients; ++i) {
        startLoadClient(ioc, host, port, script, [&results, &ioc, clients](LoadResult result) {
            results.push_back(std::move(result));
            if (results.size() == static_cast<size_t>(clients)) ioc.stop();
            if (results.size() % 64 == 0) engine::AutoreleasePool::shared().drain();
        });
    }
    boost::asio::steady_timer deadline(ioc, std::chrono::seconds(timeout));
    deadline.async_wait([&ioc](boost::system::error_code ec) {
        if (!ec) ioc.stop();
    });
    ioc.run();
    const double totalSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    size_t ok = 0;
    std::map<std::string, int> failures;
    std::vector<double> logins, envelopes;
    std::map<int, std::vector<double>> byCommand;
    auto channelStart = std::chrono::steady_clock::time_point::max();
    auto channelEnd = std::chrono::steady_clock::time_point::min();
    for (const LoadResult& r : results) {
        if (r.ok) {
            ++ok;
        } else {
            ++failures[r.failure];
        }
        logins.insert(logins.end(), r.loginMs.begin(), r.loginMs.end());
        for (const auto& e : r.envelopeMs) {
            envelopes.push_back(e.second);
            byCommand[e.first].push_back(e.second);
        }
        if (!r.envelopeMs.empty()) {
            channelStart = std::min(channelStart, r.channelStart);
            channelEnd = std::max(channelEnd, r.channelEnd);
        }
    }
    const size_t unfinished = static_cast<size_t>(clients) - results.size();
    const double channelSeconds =
        envelopes.empty() ? 0.0 : std::chrono::duration<double>(channelEnd - channelStart).count();
    std::printf("players %d: %zu finished, %zu failed, %zu timed out, %.2f s in all\n", clients, ok,
                results.size() - ok, unfinished, totalSeconds);
    for (const auto& f : failures) std::printf("  failure x%d: %s\n", f.second, f.first.c_str());
    std::printf("login     %6zu requests  p50 %8.2f ms  p99 %8.2f ms\n", logins.size(),
                percentile(logins, 0.5), percentile(logins, 0.99));
    std::printf("channel   %6zu envelopes in %.2f s: %.0f envelopes/s  p50 %8.2f ms  p99 %8.2f ms\n",
                envelopes.size(), channelSeconds,
                channelSeconds > 0 ? envelopes.size() / channelSeconds : 0.0, percentile(envelopes, 0.5),
                percentile(envelopes, 0.99));
    for (const auto& c : byCommand) {
        std::printf("  %d     %6zu envelopes               p50 %8.2f ms  p99 %8.2f ms\n", c.first,
                    c.second.size(), percentile(c.second, 0.5), percentile(c.second, 0.99));
    }
    return ok == static_cast<size_t>(clients) ? 0 : 1;
}
