#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "server/loadtest/PaceSchedule.h"

// The finish time of the run the match mix sends (the medium seed run of level 0).
constexpr int kMatchRunMs = 61767;

namespace boost::asio {
class io_context;
}

// What a simulated player does.
enum class LoadMix {
    // Registers, logs in, then a whole match on the channel: 1000, 1101, 1102 (with the run), 1280, 1103;
    // each further round is another match on the same channel: 1101, 1102, 1280, 1103.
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
    // It was still running when the run's time was up (what it measured until then is kept).
    bool timedOut = false;
    // Round trips of the HTTP requests, in milliseconds.
    std::vector<double> loginMs;
    // Every envelope answered, in order.
    std::vector<pace::EnvelopeTiming> envelopes;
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
    // How many rounds each player runs (match: whole matches, light: rounds of four envelopes, login:
    // registrations and logins).
    int rounds = 10;
    // Closed loop cycling for a time: no envelope leaves at or after this (unset: `rounds` decide).
    std::chrono::steady_clock::time_point until{};
    // Paced players open their channel, then wait for a schedule (`PlayerHandle::begin`).
    bool paced = false;
};

// The command id of envelope `step` (from 0) of a mix's channel, its round of four turned by `turn` steps.
// Paced players turn theirs by their index, so that at any moment the players sending are at every step
// of the round alike (in step, all thousand would send their 1102 within the same quarter of a round).
int commandAt(LoadMix mix, int64_t step, int turn = 0);
// How many envelopes a player of `script` sends on its channel in its rounds.
int64_t envelopesPerPlayer(const MatchScript& script);

// Steers a started player from any thread.
struct PlayerHandle {
    // A held player's channel closes.
    std::function<void()> release;
    // The run's time is up: the player stops and reports what it has measured.
    std::function<void()> abandon;
    // A paced player starts sending on `schedule` (shared by all players; each keeps it alive).
    std::function<void(std::shared_ptr<const pace::PaceSchedule> schedule)> begin;
};

// Fills the script's run tail from `sampleEnvelope`, a 1102 envelope text holding the run.
void prepareRunTail(MatchScript& script, const std::string& sampleEnvelope);

// A simulated player on one io_context; everything it does runs on that context's one thread, which needs
// an autorelease pool of its own (it builds the game's records).
class LoadClient {
public:
    // Starts player `index` (from 0): it runs its mix and hands its measurements to `done` (held players
    // only once released, or on failure). `ready` is called when a held player's channel is open and
    // answered (it holds it until released), or a paced player's channel is open (it waits for `begin`).
    static PlayerHandle start(boost::asio::io_context& ioc, const std::string& host, const std::string& port,
                              const MatchScript& script, int index, std::function<void()> ready,
                              std::function<void(LoadResult)> done);
};
