#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

// The open-loop (paced) load: when each envelope is due, what each one measured, and what a run achieved
// against what it offered. Plain data and arithmetic, no I/O; any thread.
namespace pace {

using Clock = std::chrono::steady_clock;

// When every envelope of N players sharing an offered rate of R envelopes/s is due. Envelope k of player p
// is number k * N + p of one sequence spaced 1/R apart: each player sends every N/R seconds, the players'
// phases are spread evenly over that period, and every time is reckoned from the start, so none drifts.
class PaceSchedule {
public:
    // `perPlayer` envelopes each (0: no limit by count); with a `length`, only those due before start +
    // length (zero: no limit by time). One of the two limits must be set.
    PaceSchedule(int players, double rate, Clock::time_point start, int64_t perPlayer,
                 Clock::duration length);

    // When envelope `index` (from 0) of `player` is due.
    Clock::time_point dueAt(int player, int64_t index) const;
    // Whether `player` sends an envelope `index` at all.
    bool has(int player, int64_t index) const;
    // How many envelopes are due in all.
    int64_t total() const { return _total; }
    // The paced part: from the first envelope's due time for total() / R seconds, so that a server that
    // answers everything within it has achieved the offered rate.
    Clock::time_point start() const { return _start; }
    Clock::time_point finish() const;
    // Between two envelopes of one player.
    Clock::duration period() const;
    // The offered envelopes per second, and the players sharing them.
    double rate() const { return _rate; }
    int players() const { return _players; }

private:
    // When the envelope numbered `sequence` of the whole run is due.
    Clock::time_point at(int64_t sequence) const;

    int _players;
    double _rate;
    Clock::time_point _start;
    int64_t _total;
};

// One envelope of a run: when it was due, when it left, when its answer came. In a closed loop it is due
// when it leaves.
struct EnvelopeTiming {
    int id = 0;
    Clock::time_point due;
    Clock::time_point sent;
    Clock::time_point answered;

    // From the due time, so that an answer that made the next envelope wait counts the wait as well.
    double latencyMs() const;
    // How long after its due time it left.
    double lateMs() const;
};

// One paced player's envelopes in order: each leaves at its due time or once the answer before it came,
// whichever is later, so a player has one envelope in flight and a late answer never moves the schedule.
// Owned by the player, on its thread.
class PacedSequence {
public:
    PacedSequence(const PaceSchedule& schedule, int player) : _schedule(schedule), _player(player) {}

    // Whether another envelope is due.
    bool more() const { return _schedule.has(_player, _next); }
    // The index of the next envelope.
    int64_t next() const { return _next; }
    // When the next envelope leaves, its predecessor answered at `now`.
    Clock::time_point sendTime(Clock::time_point now) const;
    // The next envelope left at `sent` and its answer came at `answered`: its timing, and on to the next.
    EnvelopeTiming complete(int id, Clock::time_point sent, Clock::time_point answered);

private:
    const PaceSchedule& _schedule;
    int _player;
    int64_t _next = 0;
};

// What a paced run achieved against what it offered.
struct PaceSummary {
    double offered = 0;
    // Answers per second over a span as long as the paced part, starting one median latency after it: a
    // server that keeps up answers everything offered within it, however long each answer takes.
    double achieved = 0;
    // The paced part's length, and the median latency (from the due time) the span is shifted by.
    double seconds = 0;
    double medianLatencyMs = 0;
    // The mean lateness of the sends due in the first and in the last quarter of the paced part.
    double earlyLateMs = 0;
    double finalLateMs = 0;
    // Achieved below 95% of offered.
    bool fellBehind = false;
    // The sends' lateness grew over the run (more than doubled, by 10 ms or more): answers came slower
    // than the schedule asked for them.
    bool backlogGrew = false;
};

// Sums up the envelopes of a run on `schedule`.
PaceSummary summarise(const PaceSchedule& schedule, const std::vector<EnvelopeTiming>& envelopes);

}  // namespace pace
