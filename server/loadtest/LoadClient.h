#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace boost::asio {
class io_context;
}

// What one simulated player measured.
struct LoadResult {
    bool ok = false;
    // Where it stopped, when it did not finish.
    std::string failure;
    // Round trips of the two HTTP requests, in milliseconds.
    std::vector<double> loginMs;
    // Round trip of each envelope, by command id, in milliseconds.
    std::vector<std::pair<int, double>> envelopeMs;
    // When its first envelope left and its last answer came.
    std::chrono::steady_clock::time_point channelStart;
    std::chrono::steady_clock::time_point channelEnd;
};

// The messages of one match, ready to send: the envelope texts are built per player from these.
struct MatchScript {
    std::string applicationId;
    std::string secretKey;
    std::string sharedKey;
    // The run sent with 1102 (JSON text), its score and time.
    std::string run;
    int level = 0;
    // zlib level of the envelopes (the game uses 9).
    int compression = 9;
};

// Starts one simulated player: it registers and logs in over HTTP, opens the channel, then sends a match's
// envelopes one after another, each after the answer to the one before (1000, 1101, 1102, 1280, 1103), and
// hands its measurements to `done`. Runs on the io_context's thread, which must be the only thread using
// the game's records.
void startLoadClient(boost::asio::io_context& ioc, const std::string& host, const std::string& port,
                     const MatchScript& script, std::function<void(LoadResult)> done);
