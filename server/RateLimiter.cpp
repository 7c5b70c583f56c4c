/*
 * The bucket refills lazily, without a timer: a call first credits the time since the latest one
 * seen, capped at the burst, then tries to spend a token.
 */
#include "server/RateLimiter.h"

#include <algorithm>

RateLimiter::RateLimiter(double rate, double burst) : _rate(rate), _burst(burst), _tokens(burst) {}

bool RateLimiter::allow(Clock::time_point now) {
    if (_started && now > _last) {
        const double seconds = std::chrono::duration<double>(now - _last).count();
        _tokens = std::min(_burst, _tokens + seconds * _rate);
    }
    if (!_started || now > _last) _last = now;
    _started = true;
    if (_tokens < 1.0) return false;
    _tokens -= 1.0;
    return true;
}
