/*
 * Refills lazily: no timer runs, and the tokens due are worked out from the time passed since the
 * last `allow`, the only method that changes the state.
 */
#include "server/transport/RateLimiter.h"

#include <algorithm>

RateLimiter::RateLimiter(double rate, double burst) : _rate(rate), _burst(burst), _tokens(burst) {}

double RateLimiter::tokensAt(Clock::time_point now) const {
    if (!_started || now <= _last) return _tokens;
    const double seconds = std::chrono::duration<double>(now - _last).count();
    return std::min(_burst, _tokens + seconds * _rate);
}

bool RateLimiter::allow(Clock::time_point now, double cost) {
    _tokens = tokensAt(now);
    if (!_started || now > _last) _last = now;
    _started = true;
    // A cost above the burst drives `_tokens` below zero: with a burst of 40, a cost of 100 passes
    // at 40 and leaves -60 to refill first.
    if (_tokens < std::min(cost, _burst)) return false;
    _tokens -= cost;
    return true;
}

bool RateLimiter::wouldAllow(Clock::time_point now, double cost) const {
    return tokensAt(now) >= std::min(cost, _burst);
}

double RateLimiter::secondsUntilAllowed(Clock::time_point now, double cost) const {
    const double needed = std::min(cost, _burst);
    const double tokens = tokensAt(now);
    if (tokens >= needed) return 0.0;
    return (needed - tokens) / _rate;
}

bool RateLimiter::isFull(Clock::time_point now) const {
    return tokensAt(now) >= _burst;
}
