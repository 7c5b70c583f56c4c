/*
 * Turns an offered rate into a due time for each envelope and, after the run, condenses the
 * measured timings into a verdict. A schedule does not change once built, so players can share one
 * and derive their own due times from it. Each PacedSequence walks one player's slots: sendTime
 * gives the departure, and complete records the timing and moves on. summarise then compares the
 * collected timings with the same schedule.
 */
#include "server/loadtest/PaceSchedule.h"

#include <algorithm>
#include <cmath>

namespace pace {

PaceSchedule::PaceSchedule(int players, double rate, Clock::time_point start, int64_t perPlayer,
                           Clock::duration length)
    : _players(std::max(1, players)), _rate(rate > 0 ? rate : 1.0), _start(start), _total(0) {
    const int64_t byCount = perPlayer > 0 ? perPlayer * _players : INT64_MAX;
    int64_t byLength = INT64_MAX;
    if (length > Clock::duration::zero()) {
        // The first envelope due at or after start + length, found from the estimate and settled against
        // at() itself so that rounding cannot make the two disagree.
        const auto end = start + length;
        // ceil gives the estimate, and the loops below settle it so that at(byLength) is the first
        // time not before end. At 1000/s for 10 s that is 10000, due exactly at the end and so
        // left out.
        byLength =
            static_cast<int64_t>(std::ceil(std::chrono::duration<long double>(length).count() * _rate));
        while (byLength > 0 && at(byLength - 1) >= end) --byLength;
        while (at(byLength) < end) ++byLength;
    }
    // With both limits set the smaller wins; with neither, the schedule is empty.
    _total = (perPlayer > 0 || length > Clock::duration::zero()) ? std::min(byCount, byLength) : 0;
}

Clock::time_point PaceSchedule::at(int64_t sequence) const {
    const long double nanoseconds =
        static_cast<long double>(sequence) * 1e9L / static_cast<long double>(_rate);
    return _start + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::nanoseconds(static_cast<int64_t>(std::llround(nanoseconds))));
}

// With 4 players at 100/s, player 1's envelope 2 is number 9, due 90 ms after the start.
Clock::time_point PaceSchedule::dueAt(int player, int64_t index) const {
    return at(index * _players + player);
}

// A time limit can cut a round short: with 4 players and a total of 10, players 0 and 1 send three
// envelopes, players 2 and 3 only two.
bool PaceSchedule::has(int player, int64_t index) const {
    return player >= 0 && player < _players && index >= 0 && index * _players + player < _total;
}

Clock::time_point PaceSchedule::finish() const {
    return at(_total);
}

Clock::duration PaceSchedule::period() const {
    return at(_players) - _start;
}

double EnvelopeTiming::latencyMs() const {
    return std::chrono::duration<double, std::milli>(answered - due).count();
}

double EnvelopeTiming::lateMs() const {
    return std::chrono::duration<double, std::milli>(sent - due).count();
}

Clock::time_point PacedSequence::sendTime(Clock::time_point now) const {
    return std::max(_schedule.dueAt(_player, _next), now);
}

EnvelopeTiming PacedSequence::complete(int id, Clock::time_point sent, Clock::time_point answered) {
    // The due time must be read before _next advances, or it would be the following envelope's.
    EnvelopeTiming timing{id, _schedule.dueAt(_player, _next), sent, answered};
    ++_next;
    return timing;
}

PaceSummary summarise(const PaceSchedule& schedule, const std::vector<EnvelopeTiming>& envelopes) {
    PaceSummary summary;
    summary.offered = schedule.rate();
    const Clock::time_point start = schedule.start();
    const Clock::time_point finish = schedule.finish();
    summary.seconds = std::chrono::duration<double>(finish - start).count();
    // An empty schedule has no span to divide by; the remaining figures stay zero.
    if (summary.seconds <= 0) return summary;
    const Clock::duration quarter = (finish - start) / 4;
    std::vector<Clock::duration> latencies;
    latencies.reserve(envelopes.size());
    for (const EnvelopeTiming& e : envelopes) latencies.push_back(e.answered - e.due);
    Clock::duration shift{};
    if (!latencies.empty()) {
        auto middle = latencies.begin() + static_cast<std::ptrdiff_t>(latencies.size() / 2);
        // Reorders only the local copy; for an even count this picks the upper of the two middle
        // values.
        std::nth_element(latencies.begin(), middle, latencies.end());
        shift = std::max(Clock::duration::zero(), *middle);
    }
    summary.medianLatencyMs = std::chrono::duration<double, std::milli>(shift).count();
    int64_t counted = 0;
    double early = 0, last = 0;
    int64_t earlyCount = 0, lastCount = 0;
    for (const EnvelopeTiming& e : envelopes) {
        // Answers after the shifted span don't count, so a backlog worked off late lowers the
        // achieved rate.
        if (e.answered >= start + shift && e.answered < finish + shift) ++counted;
        if (e.due >= start && e.due < start + quarter) {
            early += e.lateMs();
            ++earlyCount;
        }
        if (e.due >= finish - quarter && e.due < finish) {
            last += e.lateMs();
            ++lastCount;
        }
    }
    summary.achieved = static_cast<double>(counted) / summary.seconds;
    summary.earlyLateMs = earlyCount > 0 ? early / static_cast<double>(earlyCount) : 0.0;
    summary.finalLateMs = lastCount > 0 ? last / static_cast<double>(lastCount) : 0.0;
    summary.fellBehind = summary.achieved < 0.95 * summary.offered;
    // From 4 ms early lateness the limit is 14 ms; from 20 ms it is 40 ms.
    summary.backlogGrew = summary.finalLateMs > summary.earlyLateMs + std::max(10.0, summary.earlyLateMs);
    return summary;
}

}  // namespace pace
