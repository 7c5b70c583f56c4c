#pragma once

#include <chrono>

// A token bucket: `rate` envelopes per second on average, bursts of up to `burst`. One connection's; one
// thread at a time.
class RateLimiter {
public:
    using Clock = std::chrono::steady_clock;

    RateLimiter(double rate, double burst);

    // Takes one token at `now`; false when the bucket is empty (the envelope is over the limit).
    bool allow(Clock::time_point now);

private:
    double _rate;
    double _burst;
    double _tokens;
    Clock::time_point _last;
    bool _started = false;
};
