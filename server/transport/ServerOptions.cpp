/*
 * Turns the command line into a ServerOptions and works out connection caps. `parse` looks options
 * up in a table of setters, which check the text, mostly with `toUnsigned`, `toPositiveDouble` or
 * `toLevels`, and write into a local copy; the caller's object is replaced only when everything
 * was accepted. Limits that follow from several options are derived after the loop, so the order
 * of the options does not matter for them. `connectionCap` and `channelCap` stand apart: plain
 * arithmetic on their arguments.
 */
#include "server/transport/ServerOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>


namespace {

// Accepts a whole decimal number from 0 to `max`; `out` is written only on success. A sign is
// refused up front because strtoull takes "-1" and wraps it to the largest value.
bool toUnsigned(const std::string& text, unsigned long long max, unsigned long long& out) {
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char* end = nullptr;
    // strtoull sets errno on overflow but does not clear it, so an older error would otherwise
    // refuse a good number.
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
    // A nonzero `*end` means text after the digits: "80x" stops at the x and is refused.
    if (errno || *end || value > max) return false;
    out = value;
    return true;
}

bool toPositiveDouble(const std::string& text, double& out) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    // `!(value > 0.0)` refuses NaN as well, which `value <= 0.0` would let through; the upper
    // bound refuses infinity. `end` still at the start means no number was read, as with an empty
    // text.
    if (errno || end == text.c_str() || *end || !(value > 0.0) || value > 1e9) return false;
    out = value;
    return true;
}

// Fills `out` with levels from 0 to 99. "1,2," gives 1 and 2, while "1,,2" fails on its empty
// middle piece.
bool toLevels(const std::string& text, std::vector<int32_t>& out) {
    // The pieces between commas; a final comma adds no empty piece.
    std::vector<std::string> parts;
    std::istringstream pieces(text);
    for (std::string part; std::getline(pieces, part, ',');) parts.push_back(part);
    if (parts.empty()) return false;
    // A repeated option replaces the earlier list instead of adding to it.
    out.clear();
    for (const std::string& part : parts) {
        unsigned long long level;
        if (!toUnsigned(part, 99, level)) return false;
        out.push_back(static_cast<int32_t>(level));
    }
    return true;
}

}  // namespace

// With 1024 open files and 4 store threads, 64 + 4 * 4 = 80 are reserved and at most 944
// connections remain.
size_t ServerOptions::connectionCap(size_t asked, size_t openFiles, size_t storeThreads) {
    // Standard streams, the listening socket, the log, the signal and event descriptors, and per database
    // connection its file, log and shared memory (SQLite) or socket (PostgreSQL), with some to spare.
    const size_t reserved = 64 + 4 * std::max<size_t>(1, storeThreads);
    // Checked first because the subtraction below is unsigned and would wrap to a huge cap.
    if (openFiles <= reserved) return 0;
    return std::min(asked, openFiles - reserved);
}

// The room kept back is a tenth, but at least 16, or half of the connections when there are fewer
// than 32: 20000 leaves 18000 channels, 100 leaves 84, 10 leaves 5.
size_t ServerOptions::channelCap(size_t connections) {
    const size_t room = std::max<size_t>(std::min<size_t>(16, connections / 2), connections / 10);
    return connections - room;
}

// The defaults quoted in this text are typed by hand, so a default changed in the header must be
// changed here too.
std::string ServerOptions::usage() {
    return "usage: pendula-server [options]\n"
           "       pendula-server verify-runs [--db ...] [--batch N]   re-simulates the stored runs not\n"
           "                             checked yet (runs of older servers; until then none is served),\n"
           "                             then exits; several may run at once on one PostgreSQL\n"
           "  --port N                   port to listen on (default 8080; 0 picks a free one)\n"
           "  --bind ADDRESS             address to listen on (default 127.0.0.1)\n"
           "  --db PATH|postgresql://... SQLite file (default pendula.db) or PostgreSQL URI\n"
           "  --config FILE              the game's config.json with the keys clients must present\n"
           "  --seed-dir DIR             recorded seed runs seed_<level>.json (default: the installed ones, "
           "else the source's)\n"
           "  --seed-levels L,L,...      levels that get a seed run (default: every level)\n"
           "  --replace-seeds            store fresh seed runs even where some exist\n"
           "  --max-message-bytes N      largest compressed channel message (default 262144)\n"
           "  --max-inflated-bytes N     largest inflated channel message (default 1048576)\n"
           "  --rate N                   envelopes per second per connection (default 20)\n"
           "  --burst N                  envelopes allowed in a burst (default 40)\n"
           "  --max-connections N        open connections in all (default 20000)\n"
           "  --max-per-address N        open connections per remote address (default 32)\n"
           "  --idle-seconds N           close channels silent this long (default 300)\n"
           "  --auth-seconds N           close channels without a live login's envelope this long (default 5)\n"
           "  --message-seconds N        close channels whose message has not come whole this long (default 10)\n"
           "  --partial-mb N             megabytes of unfinished messages all channels may hold (default 64)\n"
           "  --account-bytes-per-second N  inflated envelope bytes per account and second (default 131072,\n"
           "                             bursts of 32 seconds' worth)\n"
           "  --address-bytes-per-second N  the same per remote address (default 1048576, bursts of 16 s)\n"
           "  --registrations-per-hour N new accounts per address and hour after a burst of 5 (default 20)\n"
           "  --logins-per-minute N      logins per address and minute after a burst of 20 (default 30)\n"
           "  --login-burst N            registrations and logins each allowed in a burst per address\n"
           "  --batch N                  most requests per database transaction (default 64)\n"
           "  --io-threads N             I/O threads (default: the cores the process may use)\n"
           "  --store-threads N          PostgreSQL connections, each with its store thread (default 4)\n"
           "  --reply-compression N      deflate level of replies, 1 fastest to 9 smallest (default 1)\n"
           "  --reply-cache-mb N         megabytes of compressed opponent runs kept for reuse (default 64)\n"
           "  --match-slack-ms N         a run may come this much sooner after its opponent was handed out\n"
           "                             than it lasts (clocks, latency; default 1000)\n"
           "  --verifier-threads N       threads that re-simulate submitted runs (default: the cores the\n"
           "                             process may use)\n"
           "  --operator-keys FILE       operator console keys, one \"name key\" a line (default: no console)\n"
           "  --web-dir DIR              the web pages (default: the installed ones, else the source's)\n"
           "  --metrics on|off           count the figures of /metrics (default on)\n"
           "  --help                     this text\n"
           "  --version                  the server's version\n"
           "Endpoints: POST /hollow-finch/login, WebSocket /hollow-finch/wsc, GET /health; the web pages /,\n"
           "/levels/N, /players/ID, /runs/ID, the API under /api/, /console and /metrics.\n";
}

// On false `out` is untouched, and so it is on --help, which returns true at once; the caller must
// look at `help` before it uses `out`.
bool ServerOptions::parse(int argc, const char* const* argv, ServerOptions& out, bool& help,
                          std::string& error) {
    help = false;
    ServerOptions options;
    using Setter = std::function<bool(const std::string&)>;
    // Scratch shared by the numeric setters; each fills it through `toUnsigned` before reading it,
    // so no value carries over from one option to the next.
    unsigned long long number = 0;
    // The setters refer to locals of this call, so the table must not outlive it. One that returns
    // false ends the parse with "bad value for" and the option's name. An option given twice keeps
    // its last value.
    const std::map<std::string, Setter> valued = {
        {"--port",
         [&](const std::string& v) {
             // 65535 is the largest port, so the cast to 16 bits loses nothing; 0 is let through.
             if (!toUnsigned(v, 65535, number)) return false;
             options.port = static_cast<uint16_t>(number);
             return true;
         }},
        {"--bind", [&](const std::string& v) { return !(options.bind = v).empty(); }},
        {"--db", [&](const std::string& v) { return !(options.database = v).empty(); }},
        {"--config", [&](const std::string& v) { return !(options.config = v).empty(); }},
        {"--seed-dir", [&](const std::string& v) { return !(options.seedDirectory = v).empty(); }},
        {"--operator-keys", [&](const std::string& v) { return !(options.operatorKeyFile = v).empty(); }},
        {"--web-dir", [&](const std::string& v) { return !(options.webDirectory = v).empty(); }},
        {"--metrics",
         [&](const std::string& v) {
             // Any other word sets this to false too, but the setter then fails and the local copy
             // is dropped.
             options.metrics = v == "on";
             return v == "on" || v == "off";
         }},
        {"--seed-levels", [&](const std::string& v) { return toLevels(v, options.seedLevels); }},
        {"--max-message-bytes",
         [&](const std::string& v) {
             // The assignment is the last operand: it yields the stored value, which is nonzero by
             // then, so the chain is true. The cap is 64 MiB.
             return toUnsigned(v, 64ull << 20, number) && number > 0 && (options.maxCompressedBytes = number);
         }},
        {"--max-inflated-bytes",
         [&](const std::string& v) {
             // At most 4 MiB. This value is also the floor of both byte bursts worked out after
             // the loop.
             return toUnsigned(v, 4ull << 20, number) && number > 0 && (options.maxInflatedBytes = number);
         }},
        {"--rate", [&](const std::string& v) { return toPositiveDouble(v, options.envelopesPerSecond); }},
        {"--burst", [&](const std::string& v) { return toPositiveDouble(v, options.envelopeBurst); }},
        {"--max-connections",
         [&](const std::string& v) {
             return toUnsigned(v, 1000000, number) && number > 0 && (options.maxConnections = number);
         }},
        {"--max-per-address",
         [&](const std::string& v) {
             return toUnsigned(v, 1000000, number) && number > 0 &&
                    (options.maxConnectionsPerAddress = number);
         }},
        {"--idle-seconds",
         [&](const std::string& v) {
             if (!toUnsigned(v, 86400, number) || number == 0) return false;
             options.idleSeconds = static_cast<int>(number);
             return true;
         }},
        {"--auth-seconds",
         [&](const std::string& v) {
             if (!toUnsigned(v, 3600, number) || number == 0) return false;
             options.authSeconds = static_cast<int>(number);
             return true;
         }},
        {"--message-seconds",
         [&](const std::string& v) {
             if (!toUnsigned(v, 3600, number) || number == 0) return false;
             options.messageSeconds = static_cast<int>(number);
             return true;
         }},
        {"--partial-mb",
         [&](const std::string& v) {
             if (!toUnsigned(v, 65536, number) || number == 0) return false;
             // Megabytes to bytes: 64 << 20 is 67108864.
             options.partialBudgetBytes = static_cast<size_t>(number) << 20;
             return true;
         }},
        {"--account-bytes-per-second",
         [&](const std::string& v) { return toPositiveDouble(v, options.accountBytesPerSecond); }},
        {"--address-bytes-per-second",
         [&](const std::string& v) { return toPositiveDouble(v, options.addressBytesPerSecond); }},
        {"--registrations-per-hour",
         [&](const std::string& v) { return toPositiveDouble(v, options.loginLimits.registrationsPerHour); }},
        {"--logins-per-minute",
         [&](const std::string& v) { return toPositiveDouble(v, options.loginLimits.loginsPerMinute); }},
        {"--login-burst",
         [&](const std::string& v) {
             if (!toPositiveDouble(v, options.loginLimits.loginBurst) || options.loginLimits.loginBurst < 1.0)
                 return false;
             // The one option sets both bursts, so registrations lose their own default as well.
             options.loginLimits.registrationBurst = options.loginLimits.loginBurst;
             return true;
         }},
        {"--batch",
         [&](const std::string& v) {
             return toUnsigned(v, 10000, number) && number > 0 && (options.batchSize = number);
         }},
        {"--io-threads",
         [&](const std::string& v) {
             // The header's 0, one thread per core, cannot be typed here; leaving the option out
             // gives it. The same goes for --verifier-threads.
             return toUnsigned(v, 1024, number) && number > 0 && (options.ioThreads = number);
         }},
        {"--store-threads",
         [&](const std::string& v) {
             return toUnsigned(v, 64, number) && number > 0 && (options.storeThreads = number);
         }},
        {"--reply-compression",
         [&](const std::string& v) {
             if (!toUnsigned(v, 9, number) || number == 0) return false;
             options.replyCompression = static_cast<int>(number);
             return true;
         }},
        {"--match-slack-ms",
         [&](const std::string& v) {
             // Zero is allowed here and means no slack; the largest is one hour.
             if (!toUnsigned(v, 3600000, number)) return false;
             options.matchSlackMs = static_cast<int32_t>(number);
             return true;
         }},
        {"--verifier-threads",
         [&](const std::string& v) {
             return toUnsigned(v, 1024, number) && number > 0 && (options.verifierThreads = number);
         }},
        {"--reply-cache-mb",
         [&](const std::string& v) {
             if (!toUnsigned(v, 65536, number)) return false;
             options.replyCacheBytes = static_cast<size_t>(number) << 20;
             return true;
         }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Only the first argument can be the command; "verify-runs" anywhere later is looked up as
        // an option and refused, unless it is the value of the one before.
        if (i == 1 && arg == "verify-runs") {
            options.verifyRuns = true;
            continue;
        }
        // Help wins over whatever follows it, but an error in an earlier argument is reported
        // first.
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        // Handled outside the table because it takes no value; the table's path would swallow the
        // next argument.
        if (arg == "--replace-seeds") {
            options.replaceSeeds = true;
            continue;
        }
        auto setter = valued.find(arg);
        if (setter == valued.end()) {
            error = "unknown option " + arg;
            return false;
        }
        if (i + 1 >= argc) {
            error = arg + " needs a value";
            return false;
        }
        // `++i` steps over the value, so that it is not read as an option in the next round.
        if (!setter->second(argv[++i])) {
            error = "bad value for " + arg;
            return false;
        }
    }
    // Bursts of the byte budgets follow their rates: 32 seconds' worth per account, 16 per address.
    options.accountBurstBytes = std::max(options.accountBytesPerSecond * 32.0, double(options.maxInflatedBytes));
    // The floor keeps room for one inflated message of the largest size: 1000 bytes a second would
    // give only 16000 here, and is raised to 1048576 when --max-inflated-bytes is left at its
    // default.
    options.addressBurstBytes = std::max(options.addressBytesPerSecond * 16.0, double(options.maxInflatedBytes));
    // A fraction such as 0.5 passes its setter, so the floor is checked here with a message of its
    // own.
    if (options.envelopeBurst < 1.0) {
        error = "--burst must be at least 1";
        return false;
    }
    out = options;
    return true;
}
