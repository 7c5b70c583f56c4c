// pendula-loadtest: opens N concurrent simulated players against a pendula-server on this machine, on as
// many threads as it is given; each registers, logs in and runs its mix (a whole match, rounds of light
// envelopes, registration and login only, or a held channel). By default each player sends its next envelope
// as soon as the last one is answered (a closed loop); with --rate the players share an offered rate, each
// on a fixed schedule, and latency counts from each envelope's due time. Prints the envelopes per second the
// server answered, p50/p99/max per command id, the errors, and its own CPU share, saying when it (not the
// server) was the limit. Only loopback addresses are accepted, and the run is bounded in players and time.
#include <fstream>
#include <sstream>
#include <sched.h>
#include <sys/resource.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LoadClient.h"
#include "PaceSchedule.h"
#include "engine/base/Ref.h"
#include "protocol/CmdData.h"
#include "protocol/StampData.h"
#include "protocol/UserWorldData.h"
#include "server/rules/AccessKeys.h"

namespace {

constexpr int kMaxClients = 30000;
// Above this share of its threads' time the load tool, not the server, sets the pace.
constexpr double kSaturatedShare = 0.85;
constexpr int kMaxSeconds = 600;
// After --timeout, how long the players still running have to report what they measured.
constexpr auto kReportGrace = std::chrono::seconds(2);
// Files the tool holds besides its players' sockets (standard streams, each thread's reactor), with room.
constexpr int kOwnFiles = 64;
// Held and paced players opening their channels at once, at most.
constexpr int kOpening = 1000;
// How long a paced run cycles when neither rounds nor seconds are given.
constexpr int kDefaultPacedSeconds = 10;
// The most envelopes a paced run may schedule (each one's timing is kept for the report).
constexpr int64_t kMaxPacedEnvelopes = 20000000;

int usage() {
    std::fprintf(stderr,
                 "usage: pendula-loadtest --server 127.0.0.1:PORT --config CONFIG.json [--clients N]\n"
                 "         [--mix match|light|login|held] [--rounds R] [--seconds S] [--rate E]\n"
                 "         [--hold-seconds S] [--threads T] [--timeout SECONDS] [--compression 0-9]\n"
                 "  N players at once (default 100, at most %d) on T threads (default: the cores it may use).\n"
                 "  match: register (the channel opens on its token), 1000, then R matches (default 1) of 1101,\n"
                 "         1102 (a 62-s run), 1280, 1103 on the same channel.\n"
                 "  light: register, R rounds (default 10) of 1000, 1280, 1103, 1101.\n"
                 "  login: R rounds of registration and login.\n"
                 "  held:  register, 1000, then hold every channel S seconds (default 5).\n"
                 "  --seconds S (match, light): players keep cycling for S seconds instead of R rounds\n"
                 "         (with --rate and no --rounds: 10 s).\n"
                 "  --rate E (match, light): an open loop offering E channel envelopes/s in all. Once every\n"
                 "         channel is open, each player sends one envelope every N/E seconds on a fixed\n"
                 "         schedule, phases spread evenly; an envelope leaves at its time or when the one\n"
                 "         before is answered, whichever is later, and its latency counts from its time.\n"
                 "         Without --rate each player sends as soon as it has the last answer. A server\n"
                 "         that falls behind makes the run longer: every envelope due is still sent.\n"
                 "  Held and paced players open their channels %d at a time, the others all at once.\n"
                 "  At --timeout (default 120 s) the players still running stop and count as timed out.\n"
                 "  Envelopes are compressed at the client's level 9 unless --compression says otherwise.\n",
                 kMaxClients, kOpening);
    return 2;
}

// The run every player sends: the medium seed run of level 0 (the player model, 3 points at kMatchRunMs), an
// honest run the server's re-simulation accepts, as the client sends it.
std::string matchRun() {
    std::ifstream in(std::string(PENDULA_SEED_DIR) + "/seed_0_medium.json", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

// The cores this process may run on.
int allowedCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return CPU_COUNT(&allowed);
    return std::max(1u, std::thread::hardware_concurrency());
}

// CPU seconds (user and system) this process has used.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

bool parseMix(const std::string& name, LoadMix& mix) {
    const std::map<std::string, LoadMix> mixes = {
        {"match", LoadMix::Match}, {"light", LoadMix::Light}, {"login", LoadMix::Login}, {"held", LoadMix::Held}};
    auto found = mixes.find(name);
    if (found == mixes.end()) return false;
    mix = found->second;
    return true;
}

// The run's paced part as one line, and a line each for the ways `limit` (the server, or the load tool when
// it used all its threads) failed to keep up with it.
void printPace(const pace::PaceSchedule& schedule, const pace::PaceSummary& summary, const char* limit) {
    std::printf("paced: %.0f envelopes/s offered by %d players (one every %.3f s each) for %.2f s, %.0f/s "
                "answered (over as long, one median latency of %.2f ms later); sends late by %.2f ms on "
                "average in the first quarter, %.2f ms in the last\n",
                summary.offered, schedule.players(), std::chrono::duration<double>(schedule.period()).count(),
                summary.seconds, summary.achieved, summary.medianLatencyMs, summary.earlyLateMs,
                summary.finalLateMs);
    if (summary.fellBehind) {
        std::printf("%s could not keep up: %.0f%% of the offered rate was answered\n", limit,
                    100.0 * summary.achieved / summary.offered);
    }
    if (summary.backlogGrew) {
        std::printf("%s could not keep up: the backlog of late sends kept growing "
                    "(%.2f ms late at first, %.2f ms at the end)\n",
                    limit, summary.earlyLateMs, summary.finalLateMs);
    }
}

void printLatencies(const char* what, std::vector<double> values) {
    std::printf("  %-8s %8zu   p50 %8.2f ms  p99 %8.2f ms  max %8.2f ms\n", what, values.size(),
                percentile(values, 0.5), percentile(values, 0.99),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()));
}

}  // namespace

int main(int argc, char** argv) {
    std::string server, config, mixName = "match";
    int clients = 100;
    int timeout = 120;
    int compression = 9;
    int rounds = 0;
    int seconds = 0;
    double rate = 0;
    int holdSeconds = 5;
    int threads = allowedCores();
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
        } else if (arg == "--mix") {
            mixName = value;
        } else if (arg == "--rounds") {
            rounds = std::atoi(value.c_str());
        } else if (arg == "--seconds") {
            seconds = std::atoi(value.c_str());
        } else if (arg == "--rate") {
            rate = std::atof(value.c_str());
        } else if (arg == "--hold-seconds") {
            holdSeconds = std::atoi(value.c_str());
        } else if (arg == "--threads") {
            threads = std::atoi(value.c_str());
        } else {
            return usage();
        }
    }
    MatchScript script;
    const size_t colon = server.rfind(':');
    if (server.empty() || config.empty() || colon == std::string::npos || clients < 1 ||
        clients > kMaxClients || timeout < 1 || timeout > kMaxSeconds || compression < 0 || compression > 9 ||
        rounds < 0 || rounds > 1000 || seconds < 0 || seconds > kMaxSeconds || !(rate >= 0) || rate > 1e7 ||
        holdSeconds < 0 || holdSeconds > kMaxSeconds || threads < 1 || threads > 256 ||
        !parseMix(mixName, script.mix)) {
        return usage();
    }
    // A paced run given neither rounds nor seconds runs long enough to mean something at any rate.
    if (rate > 0 && rounds == 0 && seconds == 0) seconds = kDefaultPacedSeconds;
    if (rounds == 0) rounds = script.mix == LoadMix::Match ? 1 : 10;
    const bool cycles = script.mix == LoadMix::Match || script.mix == LoadMix::Light;
    if ((seconds > 0 || rate > 0) && !cycles) {
        std::fprintf(stderr, "pendula-loadtest: --seconds and --rate are for the match and light mixes\n");
        return 2;
    }
    if (seconds >= timeout) {
        std::fprintf(stderr, "pendula-loadtest: --seconds %d must be shorter than --timeout %d\n", seconds,
                     timeout);
        return 2;
    }
    script.rounds = rounds;
    script.paced = rate > 0;
    if (script.paced) {
        // The paced part must fit in the time the run is given, and its timings in memory.
        const double envelopes =
            seconds > 0 ? rate * seconds
                        : static_cast<double>(clients) * static_cast<double>(envelopesPerPlayer(script));
        if (envelopes > static_cast<double>(kMaxPacedEnvelopes)) {
            std::fprintf(stderr, "pendula-loadtest: a paced run may send at most %lld envelopes (asked %.0f)\n",
                         static_cast<long long>(kMaxPacedEnvelopes), envelopes);
            return 2;
        }
        if (envelopes / rate >= timeout) {
            std::fprintf(stderr, "pendula-loadtest: %.0f envelopes at %.0f/s take %.0f s, beyond --timeout %d\n",
                         envelopes, rate, envelopes / rate, timeout);
            return 2;
        }
    }
    const std::string host = server.substr(0, colon);
    const std::string port = server.substr(colon + 1);
    if (!isLoopback(host)) {
        std::fprintf(stderr, "pendula-loadtest: only loopback servers may be loaded (got %s)\n",
                     host.c_str());
        return 2;
    }
    std::string keysError;
    const std::optional<AccessKeys> keys = AccessKeys::fromConfigFile(config, keysError);
    if (!keys) {
        std::fprintf(stderr, "pendula-loadtest: %s\n", keysError.c_str());
        return 1;
    }
    // Every player holds a socket: make room for them.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(clients) + kOwnFiles) {
        std::printf("open-files limit %llu is below the %d this many players need: some will fail (the hard "
                    "limit is raised with ulimit -Hn as root)\n",
                    static_cast<unsigned long long>(limit.rlim_cur), clients + kOwnFiles);
    }

    script.applicationId = keys->applicationId();
    script.secretKey = keys->secretKey();
    script.sharedKey = keys->sharedKey();
    script.run = matchRun();
    script.compression = compression;
    {
        CmdData* sample = CmdData::create();
        sample->setCommand_id(1102);
        UserWorldData* world = UserWorldData::create();
        world->setScore(3);
        world->setWorldDataJson(script.run);
        sample->setWorldData(world);
        prepareRunTail(script, sample->toJsonText());
        engine::AutoreleasePool::shared().drain();
    }

    // One context and thread per share of the players; each thread builds its players' records in a pool
    // of its own.
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts;
    for (int t = 0; t < threads; ++t) contexts.push_back(std::make_unique<boost::asio::io_context>(1));
    std::mutex mutex;
    std::vector<LoadResult> results;
    results.reserve(static_cast<size_t>(clients));
    std::vector<PlayerHandle> handles(static_cast<size_t>(clients));
    // Players whose channel is open and waiting: held, or paced and not yet started.
    std::atomic<int> readyCount{0};
    auto stopAll = [&contexts]() {
        for (auto& context : contexts) context->stop();
    };
    std::atomic<int> finished{0};
    std::chrono::steady_clock::time_point allHeld{};
    const double cpuBefore = cpuSeconds();
    const auto started = std::chrono::steady_clock::now();
    if (seconds > 0 && !script.paced) script.until = started + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    std::mutex startMutex;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t]() {
            engine::AutoreleasePool::ThreadScope pool;
            boost::asio::io_context& ioc = *contexts[static_cast<size_t>(t)];
            // This thread's players. Held and paced ones open their channels a share of kOpening at a time
            // (their opening is not what they measure, and many thousand connections asked for at once
            // overflow the server's accept queue); the others all start at once, as they always have.
            std::vector<int> mine;
            for (int i = t; i < clients; i += threads) mine.push_back(i);
            const bool staggered = script.mix == LoadMix::Held || script.paced;
            const size_t window = staggered ? static_cast<size_t>(std::max(1, kOpening / threads)) : mine.size();
            std::vector<char> opened(mine.size(), 0);
            size_t next = 0;
            std::function<void()> launch;
            // A player's channel is open (or it failed): the next one may start. Runs on this thread.
            auto openedAt = [&](size_t slot) {
                if (opened[slot]) return;
                opened[slot] = 1;
                launch();
            };
            launch = [&]() {
                if (next == mine.size()) return;
                const size_t slot = next++;
                const int i = mine[slot];
                auto ready = [&, slot]() {
                    if (readyCount.fetch_add(1) + 1 == clients) {
                        std::lock_guard<std::mutex> lock(mutex);
                        allHeld = std::chrono::steady_clock::now();
                    }
                    openedAt(slot);
                };
                auto done = [&, slot](LoadResult result) {
                    {
                        std::lock_guard<std::mutex> lock(mutex);
                        results.push_back(std::move(result));
                        if (++finished == clients) stopAll();
                    }
                    openedAt(slot);
                };
                PlayerHandle handle = LoadClient::start(ioc, host, port, script, i, ready, done);
                std::lock_guard<std::mutex> lock(startMutex);
                handles[static_cast<size_t>(i)] = std::move(handle);
            };
            for (size_t k = 0; k < window; ++k) launch();
            // Held and paced players wait with nothing under way: the context runs until stopped.
            auto work = boost::asio::make_work_guard(ioc);
            ioc.run();
        });
    }
    // While the players run, the tool's CPU share is sampled every tenth of a second: a run whose average is
    // low may still have been held back by the tool in its busiest moments.
    const auto deadline = started + std::chrono::seconds(timeout);
    double peakShare = 0.0;
    bool holding = false;
    auto sampledAt = std::chrono::steady_clock::now();
    double sampledCpu = cpuSeconds();
    std::shared_ptr<const pace::PaceSchedule> schedule;
    // A paced run's CPU counts from its paced part on: the logins before it are not what it measures.
    auto measuredFrom = started;
    double cpuFrom = cpuBefore;
    bool abandoned = false;
    while (finished < clients && std::chrono::steady_clock::now() < deadline + kReportGrace) {
        // Waiting for the paced part to start, the loop looks more often.
        const bool starting = script.paced && !schedule;
        std::this_thread::sleep_for(std::chrono::milliseconds(starting ? 5 : 100));
        if (!abandoned && std::chrono::steady_clock::now() >= deadline) {
            // Time is up: the players still running stop and report what they measured, the latest
            // answers included.
            abandoned = true;
            std::lock_guard<std::mutex> lock(startMutex);
            for (PlayerHandle& handle : handles) {
                if (handle.abandon) handle.abandon();
            }
        }
        if (starting && readyCount + finished >= clients) {
            // Every channel is open (or failed): the paced part starts for all at once, a moment from now so
            // that every player has its schedule before its first envelope is due.
            const int64_t perPlayer = seconds > 0 ? 0 : envelopesPerPlayer(script);
            schedule = std::make_shared<const pace::PaceSchedule>(
                clients, rate, std::chrono::steady_clock::now() + std::chrono::milliseconds(50), perPlayer,
                std::chrono::seconds(seconds));
            std::lock_guard<std::mutex> lock(startMutex);
            for (PlayerHandle& handle : handles) {
                if (handle.begin) handle.begin(schedule);
            }
            measuredFrom = sampledAt = std::chrono::steady_clock::now();
            cpuFrom = sampledCpu = cpuSeconds();
            peakShare = 0.0;
            continue;
        }
        if (starting) continue;
        const auto now = std::chrono::steady_clock::now();
        const double cpu = cpuSeconds();
        const double wall = std::chrono::duration<double>(now - sampledAt).count();
        if (!holding && wall > 0) peakShare = std::max(peakShare, (cpu - sampledCpu) / (wall * threads));
        sampledAt = now;
        sampledCpu = cpu;
        if (script.mix == LoadMix::Held && !holding && readyCount + finished >= clients) {
            // Every channel is held (or failed): scripts measure the server's memory while this line holds.
            holding = true;
            std::printf("holding %d channels for %d s\n", readyCount.load(), holdSeconds);
            std::fflush(stdout);
            std::this_thread::sleep_for(std::chrono::seconds(holdSeconds));
            std::lock_guard<std::mutex> lock(startMutex);
            for (PlayerHandle& handle : handles) {
                if (handle.release) handle.release();
            }
            sampledAt = std::chrono::steady_clock::now();
            sampledCpu = cpuSeconds();
        }
    }
    stopAll();
    for (std::thread& worker : workers) worker.join();
    const auto ended = std::chrono::steady_clock::now();
    const double totalSeconds = std::chrono::duration<double>(ended - started).count();
    const double measuredSeconds = std::chrono::duration<double>(ended - measuredFrom).count();
    const double cpuUsed = cpuSeconds() - cpuFrom;

    size_t ok = 0;
    size_t timedOut = 0;
    std::map<std::string, int> failures;
    std::vector<double> logins, envelopes;
    std::map<int, std::vector<double>> byCommand;
    std::vector<pace::EnvelopeTiming> timings;
    auto first = std::chrono::steady_clock::time_point::max();
    auto last = std::chrono::steady_clock::time_point::min();
    for (const LoadResult& r : results) {
        if (r.ok) {
            ++ok;
        } else if (r.timedOut) {
            ++timedOut;
        } else {
            ++failures[r.failure];
        }
        logins.insert(logins.end(), r.loginMs.begin(), r.loginMs.end());
        for (const pace::EnvelopeTiming& e : r.envelopes) {
            envelopes.push_back(e.latencyMs());
            byCommand[e.id].push_back(e.latencyMs());
        }
        if (schedule) timings.insert(timings.end(), r.envelopes.begin(), r.envelopes.end());
        first = std::min(first, r.start);
        last = std::max(last, r.end);
    }
    const size_t unfinished = static_cast<size_t>(clients) - results.size() + timedOut;
    const size_t failed = results.size() - ok - timedOut;
    const size_t errors = failed + unfinished;
    // Held players wait on purpose: their rate counts up to the moment the last one was held.
    if (script.mix == LoadMix::Held && allHeld != std::chrono::steady_clock::time_point{}) last = allHeld;
    const double activeSeconds = results.empty() ? 0.0 : std::chrono::duration<double>(last - first).count();
    std::printf("%s mix, %d players on %d threads: %zu finished, %zu failed, %zu timed out, %.2f s in all\n",
                mixName.c_str(), clients, threads, ok, failed, unfinished, totalSeconds);
    for (const auto& f : failures) std::printf("  failure x%d: %s\n", f.second, f.first.c_str());
    const double share = measuredSeconds > 0 ? cpuUsed / (measuredSeconds * threads) : 0.0;
    const bool toolLimited = share > kSaturatedShare;
    pace::PaceSummary paced;
    if (schedule) {
        paced = pace::summarise(*schedule, timings);
        printPace(*schedule, paced, toolLimited ? "the load tool" : "the server");
        const long long due = static_cast<long long>(schedule->total());
        const long long unanswered = due - static_cast<long long>(timings.size());
        if (timedOut > 0) {
            // What was never answered has no latency to count: the figures above leave out the worst.
            std::printf("%s could not keep up: %zu players were still running at the time limit, %lld of the "
                        "%lld envelopes due unanswered\n",
                        toolLimited ? "the load tool" : "the server", timedOut, unanswered, due);
        } else if (unanswered > 0) {
            std::printf("%lld of the %lld envelopes due unanswered (the failed players')\n", unanswered, due);
        }
        std::printf("  (channel latencies from each envelope's due time)\n");
    } else if (script.paced) {
        std::printf("paced: never started, no channel opened\n");
    }
    printLatencies("http", logins);
    for (const auto& c : byCommand) printLatencies(std::to_string(c.first).c_str(), c.second);
    printLatencies("all", envelopes);
    std::printf("load tool CPU: %.2f s in %.2f s%s on %d threads (%.0f%% of them, %.0f%% in its busiest tenth "
                "of a second)%s\n",
                cpuUsed, measuredSeconds, schedule ? " (paced part)" : "", threads, 100.0 * share,
                100.0 * peakShare,
                share > kSaturatedShare   ? ": the load tool was the limit, not the server"
                : peakShare > kSaturatedShare ? ": the load tool was the limit at its busiest"
                                              : "");
    if (script.mix == LoadMix::Login) {
        const double pairs = static_cast<double>(logins.size()) / 2.0;
        std::printf("login mix: %.0f registration and login pairs/s, p99 %.2f ms, %zu errors\n",
                    activeSeconds > 0 ? pairs / activeSeconds : 0.0, percentile(logins, 0.99), errors);
    } else if (script.mix == LoadMix::Held) {
        std::printf("held mix: %d channels held at once, %zu errors\n", readyCount.load(), errors);
    } else if (script.paced) {
        std::printf("%s mix: %.0f envelopes/s, p99 %.2f ms, %zu errors, offered %.0f/s%s\n", mixName.c_str(),
                    paced.achieved, percentile(envelopes, 0.99), errors, rate,
                    !paced.fellBehind && !paced.backlogGrew && timedOut == 0 ? ""
                    : toolLimited                           ? ", the load tool could not keep up"
                                                            : ", the server could not keep up");
    } else {
        std::printf("%s mix: %.0f envelopes/s, p99 %.2f ms, %zu errors\n", mixName.c_str(),
                    activeSeconds > 0 ? static_cast<double>(envelopes.size()) / activeSeconds : 0.0,
                    percentile(envelopes, 0.99), errors);
    }
    return errors == 0 ? 0 : 1;
}
