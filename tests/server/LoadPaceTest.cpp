// The load tool's open-loop schedule: when envelopes are due, how a late answer is counted, and what a run
// on a simulated server reports. No clocks are read: every time is made up.
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <string>
#include <vector>

#include "server/loadtest/PaceSchedule.h"

using namespace std::chrono_literals;
using pace::Clock;
using pace::EnvelopeTiming;
using pace::PacedSequence;
using pace::PaceSchedule;

namespace {

const Clock::time_point kStart = Clock::time_point{} + 1000s;

double secondsFromStart(Clock::time_point t) {
    return std::chrono::duration<double>(t - kStart).count();
}

// A server on one core answering in arrival order, each envelope taking `service`, its answer arriving
// `delay` later (the network, a disk sync: time that does not keep the core busy); while stalled (from
// `stallFrom` for `stall`) it answers nothing.
struct SimulatedServer {
    Clock::duration service = 5ms;
    Clock::duration stallFrom = 0s;
    Clock::duration stall = 0s;
    Clock::duration delay = 0s;
};

// Every player of `schedule` sending against `server`; the envelopes as the load tool records them.
std::vector<EnvelopeTiming> simulate(const PaceSchedule& schedule, const SimulatedServer& server) {
    struct Next {
        Clock::time_point at;
        int player;
        bool operator>(const Next& other) const { return at > other.at; }
    };
    std::vector<PacedSequence> players;
    std::priority_queue<Next, std::vector<Next>, std::greater<Next>> queue;
    for (int p = 0; p < schedule.players(); ++p) {
        players.emplace_back(schedule, p);
        if (players.back().more()) queue.push({players.back().sendTime(kStart), p});
    }
    std::vector<EnvelopeTiming> timings;
    Clock::time_point free = kStart;
    while (!queue.empty()) {
        const Next next = queue.top();
        queue.pop();
        Clock::time_point begins = std::max(next.at, free);
        const Clock::time_point stallBegins = kStart + server.stallFrom;
        if (server.stall > 0s && begins >= stallBegins && begins < stallBegins + server.stall)
            begins = stallBegins + server.stall;
        free = begins + server.service;
        const Clock::time_point answered = free + server.delay;
        PacedSequence& player = players[static_cast<size_t>(next.player)];
        timings.push_back(player.complete(1000, next.at, answered));
        if (player.more()) queue.push({player.sendTime(answered), next.player});
    }
    return timings;
}

}  // namespace

// N players at R envelopes/s: each sends every N/R s, and together they arrive exactly 1/R apart (no burst
// when the players start), whatever the numbers.
TEST(LoadPace, PlayersShareTheRateEvenly) {
    struct Case {
        int players;
        double rate;
    };
    for (const Case c : {Case{4, 8.0}, Case{1000, 2000.0}, Case{3, 7.0}, Case{1, 0.5}, Case{7, 50000.0}}) {
        SCOPED_TRACE(std::to_string(c.players) + " players at " + std::to_string(c.rate));
        const PaceSchedule schedule(c.players, c.rate, kStart, 3, 0s);
        EXPECT_NEAR(std::chrono::duration<double>(schedule.period()).count(), c.players / c.rate, 1e-9);
        std::vector<Clock::time_point> dues;
        for (int p = 0; p < c.players; ++p) {
            for (int k = 0; k < 3; ++k) dues.push_back(schedule.dueAt(p, k));
        }
        std::sort(dues.begin(), dues.end());
        EXPECT_EQ(dues.front(), kStart);
        for (size_t i = 1; i < dues.size(); ++i)
            ASSERT_NEAR(secondsFromStart(dues[i]) - secondsFromStart(dues[i - 1]), 1.0 / c.rate, 2e-9) << i;
        EXPECT_EQ(schedule.total(), 3 * c.players);
        EXPECT_NEAR(secondsFromStart(schedule.finish()), 3 * c.players / c.rate, 1e-9);
    }
}

// Every due time is reckoned from the start: a million periods on, a rate whose interval is no whole number
// of nanoseconds has not drifted (adding up a rounded period would be off by a third of a millisecond).
TEST(LoadPace, DueTimesDoNotDrift) {
    const PaceSchedule schedule(1, 3.0, kStart, 0, 1000000s);
    EXPECT_EQ(schedule.dueAt(0, 3000000) - kStart, 1000000s);
    EXPECT_NEAR(std::chrono::duration<double>(schedule.dueAt(0, 1000000) - kStart).count(), 1000000.0 / 3.0,
                1e-9);
    EXPECT_EQ(schedule.total(), 3000000);
}

// A run is bounded by envelopes per player, by time, or by both: whichever ends first.
TEST(LoadPace, LimitsByCountAndByTime) {
    const PaceSchedule byCount(3, 10.0, kStart, 2, 0s);
    EXPECT_TRUE(byCount.has(2, 1));
    EXPECT_FALSE(byCount.has(0, 2));
    EXPECT_FALSE(byCount.has(3, 0));
    EXPECT_FALSE(byCount.has(-1, 0));
    EXPECT_EQ(byCount.total(), 6);

    // Ten envelopes due in the first second (0.0 to 0.9 s); the one due at 1.0 s is not sent.
    const PaceSchedule byTime(3, 10.0, kStart, 0, 1s);
    EXPECT_EQ(byTime.total(), 10);
    EXPECT_TRUE(byTime.has(0, 3));   // due at 0.9 s
    EXPECT_FALSE(byTime.has(1, 3));  // due at 1.0 s
    EXPECT_EQ(byTime.finish(), kStart + 1s);

    const PaceSchedule both(3, 10.0, kStart, 2, 1s);
    EXPECT_EQ(both.total(), 6);
    EXPECT_FALSE(both.has(0, 2));
}

// One player, one envelope every 100 ms, the server answering in 5 ms except envelope 2, answered after
// 350 ms. The envelopes behind it leave at once, one after another (never two in flight), their latency
// counts from their due times, which never move, and the player is back on its schedule by envelope 6.
TEST(LoadPace, LateAnswerCountsFromTheDueTime) {
    const PaceSchedule schedule(1, 10.0, kStart, 7, 0s);
    PacedSequence player(schedule, 0);
    Clock::time_point now = kStart;
    std::vector<EnvelopeTiming> timings;
    while (player.more()) {
        const Clock::time_point sent = player.sendTime(now);
        ASSERT_GE(sent, now);
        now = sent + (player.next() == 2 ? 350ms : 5ms);
        timings.push_back(player.complete(1101, sent, now));
    }
    ASSERT_EQ(timings.size(), 7u);
    const double latency[] = {5, 5, 350, 255, 160, 65, 5};
    const double late[] = {0, 0, 0, 250, 155, 60, 0};
    for (size_t k = 0; k < timings.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(timings[k].due, kStart + static_cast<int64_t>(k) * 100ms);
        EXPECT_NEAR(timings[k].latencyMs(), latency[k], 1e-6);
        EXPECT_NEAR(timings[k].lateMs(), late[k], 1e-6);
    }
}

// What a run reports against servers that keep up, fall behind for a moment, or are too slow.
TEST(LoadPace, SummaryTellsWhenTheServerCouldNotKeepUp) {
    struct Case {
        const char* what;
        SimulatedServer server;
        Clock::duration length;
        // Envelopes/s answered, within 3.
        double achieved;
        bool fellBehind;
        bool backlogGrew;
    };
    const Case cases[] = {
        {"keeps up at half its capacity", {5ms, 0s, 0s, 0s}, 5s, 100, false, false},
        // Every answer 90 ms on the way, a tenth of the paced part: the rate is still what was offered.
        {"keeps up with a steady latency", {5ms, 0s, 0s, 90ms}, 1s, 100, false, false},
        // Half a second without answers at 1 s; at 500/s of capacity the backlog is gone well before the end.
        {"recovers from a stall", {2ms, 1s, 500ms, 0s}, 5s, 100, false, false},
        // 80 envelopes/s of capacity for 100 offered: answers come ever later.
        {"too slow", {12500us, 0s, 0s, 0s}, 5s, 80, true, true},
        // With one envelope in flight each, 10 players whose answers take 200 ms send 50/s at most.
        {"slower than the players' period", {1ms, 0s, 0s, 199ms}, 5s, 50, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // 10 players at 100 envelopes/s.
        const PaceSchedule schedule(10, 100.0, kStart, 0, c.length);
        const std::vector<EnvelopeTiming> timings = simulate(schedule, c.server);
        ASSERT_EQ(static_cast<int64_t>(timings.size()), schedule.total());
        const pace::PaceSummary summary = pace::summarise(schedule, timings);
        EXPECT_DOUBLE_EQ(summary.offered, 100.0);
        EXPECT_DOUBLE_EQ(summary.seconds, std::chrono::duration<double>(c.length).count());
        EXPECT_EQ(summary.fellBehind, c.fellBehind) << summary.achieved;
        EXPECT_EQ(summary.backlogGrew, c.backlogGrew) << summary.earlyLateMs << " " << summary.finalLateMs;
        EXPECT_NEAR(summary.achieved, c.achieved, 3.0);
    }
}
