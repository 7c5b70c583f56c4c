#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "server/transport/LoginLimiter.h"

// How pendula-server runs: where it listens, its database, its configuration, its seed runs and its caps.
struct ServerOptions {
    std::string bind = "127.0.0.1";
    // 0 picks a free port (printed at start).
    uint16_t port = 8080;
    // An SQLite file, or a "postgresql://" URI.
    std::string database = "pendula.db";
    // The game's config.json (application id, secret key, shared key).
    std::string config;
    // Where recorded seed runs ("seed_<level>.json") may be found; empty uses only scripted ones.
    std::string seedDirectory;
    // Levels that get a seed run; empty means the default levels.
    std::vector<int32_t> seedLevels;
    // Replace the stored seed runs by fresh ones at start.
    bool replaceSeeds = false;
    // The operator console's keys ("name key" a line; a file, so that no key shows in the process list);
    // empty leaves the console closed.
    std::string operatorKeyFile;
    // The web pages, scripts and styles; empty uses the installed ones, else the source's.
    std::string webDirectory;
    // Count the figures of "/metrics" (off only to measure what counting costs).
    bool metrics = true;

    // Caps on one channel message: as received (compressed) and once inflated.
    size_t maxCompressedBytes = 256 * 1024;
    size_t maxInflatedBytes = 1024 * 1024;
    // Envelopes per second per connection, and the burst allowed above that.
    double envelopesPerSecond = 20.0;
    double envelopeBurst = 40.0;
    size_t maxConnections = 20000;
    size_t maxConnectionsPerAddress = 32;
    // Envelopes with a wrong login before the connection is closed.
    int maxRejectedEnvelopes = 3;
    // A channel that sends nothing this long is closed.
    int idleSeconds = 300;
    // A channel whose first envelope with a live login has not come this long after it opened is closed.
    int authSeconds = 5;
    // A message must arrive whole within this many seconds of its first bytes, or its channel is closed.
    int messageSeconds = 10;
    // On shutdown, what is still open after this many milliseconds is closed without waiting further.
    int shutdownGraceMs = 10000;
    // Bytes of unfinished messages all channels may hold together; past it a channel whose unfinished
    // message grows beyond kSmallMessageBytes is closed.
    size_t partialBudgetBytes = 64u << 20;
    static constexpr size_t kSmallMessageBytes = 16 * 1024;
    // Inflated envelope bytes per second, and the burst above that, per account and per remote address.
    double accountBytesPerSecond = 128 * 1024;
    double accountBurstBytes = 4 << 20;
    double addressBytesPerSecond = 1 << 20;
    double addressBurstBytes = 16 << 20;
    // Registrations and logins per address.
    LoginLimits loginLimits;
    // Most requests one database transaction takes.
    size_t batchSize = 64;
    // I/O threads; 0 runs as many as the cores this process may use.
    size_t ioThreads = 0;
    // Database connections, each with its store thread, on PostgreSQL (SQLite always has one writer).
    size_t storeThreads = 4;
    // Deflate level of the replies: 1 is fastest, 9 smallest (the client inflates any; its own files keep 9).
    int replyCompression = 1;
    // Bytes of compressed replies kept for reuse (the opponents' runs handed out again and again).
    size_t replyCacheBytes = 64 * 1024 * 1024;
    // Threads that re-simulate submitted runs; 0 runs as many as the cores this process may use.
    size_t verifierThreads = 0;
    // A 1102 may come no sooner after its 2102 than the run lasts less this, milliseconds.
    int32_t matchSlackMs = 1000;
    // "pendula-server verify-runs": check the stored runs not checked yet, then exit.
    bool verifyRuns = false;

    // The connection cap under an open-files limit of `openFiles`: the asked cap, less room for the
    // database, the log and the listening socket (0 when even that room is not there).
    static size_t connectionCap(size_t asked, size_t openFiles, size_t storeThreads);
    // Channels at most, out of `connections`: the rest is kept for logins and health checks.
    static size_t channelCap(size_t connections);

    // Reads the command line. False on bad usage, with `error` saying what; `help` is set for --help.
    static bool parse(int argc, const char* const* argv, ServerOptions& out, bool& help, std::string& error);
    // The --help text.
    static std::string usage();
};
