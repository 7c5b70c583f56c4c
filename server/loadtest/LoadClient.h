#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

// What a simulated player does.
enum class LoadMix {
    // Registers, logs in, then a whole match on the channel: 1000, 1101, 1102 (with the run), 1280, 1103.
    Match,
    // Registers, logs in, then rounds of the light envelopes: 1000, 1280, 1103, 1101 (an opponent the
    // server has cached).
    Light,
    // Rounds of registration and login over HTTP only.
    Login,
    // Registers, logs in, opens the channel, sends 1000 and holds the channel open until told to close.
    Held,
};

// What one simulated player measured.
struct LoadResult {
    bool ok = false;
    // Where it stopped, when it did not finish.
    std::string failure;
    // Round trips of the HTTP requests, in milliseconds.
    std::vector<double> loginMs;
    // Round trip of each envelope, by command id, in milliseconds.
    std::vector<std::pair<int, double>> envelopeMs;
    // When its first request left and its last answer came.
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point end;
};

// The messages of the load, ready to send: the envelope texts are built per player from these.
struct MatchScript {
    std::string applicationId;
    std::string secretKey;
    std::string sharedKey;
    // The run sent with 1102 (JSON text).
    std::string run;
    int level = 0;
    // zlib level of the envelopes (the game's client uses 9).
    int compression = 9;
    // The end of every 1102 envelope from the run on (the same for every player), deflated once at that
    // level; each player deflates only the head before it. Set by `prepareRunTail`.
    std::string runTail;
    std::string runTailDeflated;
    unsigned long runTailAdler = 0;
    LoadMix mix = LoadMix::Match;
    // Light and login mixes: how many rounds each player runs.
    int rounds = 10;
};

// Fills the script's run tail from `sampleEnvelope`, a 1102 envelope text holding the run.
void prepareRunTail(MatchScript& script, const std::string& sampleEnvelope);

// A simulated player on one io_context; everything it does runs on that context's one thread, which needs
// an autorelease pool of its own (it builds the game's records).
class LoadClient {
public:
    // Starts one player: it runs its mix and hands its measurements to `done` (held players only once
    // `release` has been called, or on failure). `held` is called when a held player's channel is open
    // and answered. Returns a handle for `release`.
    static std::function<void()> start(boost::asio::io_context& ioc, const std::string& host,
                                       const std::string& port, const MatchScript& script,
                                       std::function<void()> held, std::function<void(LoadResult)> done);
};
