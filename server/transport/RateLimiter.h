#pragma once

#include <chrono>

// A token bucket: `rate` envelopes per second on average, bursts of up to `burst`. One connection's; one
// thread at a time.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double rate, double burst);

    // Takes `cost` tokens at `now` (one per envelope, or one per byte); false, nothing taken, when fewer
    // are there (over the limit). A cost above the burst is allowed once the bucket is full.
    bool allow(Clock::time_point now, double cost = 1.0);
    // Whether `allow(now, cost)` would take them (nothing is taken).
    bool wouldAllow(Clock::time_point now, double cost) const;
    // Seconds from `now` until `allow(now, cost)` would take them (0 when they are there already).
    double secondsUntilAllowed(Clock::time_point now, double cost = 1.0) const;
    // True when the bucket would be full at `now` (nothing of the past counts any more).
    bool isFull(Clock::time_point now) const;

private:
    double tokensAt(Clock::time_point now) const;

    double _rate;
    double _burst;
    double _tokens;
    Clock::time_point _last;
    bool _started = false;
};
