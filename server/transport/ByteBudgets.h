#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "server/transport/RateLimiter.h"

// Bytes per second allowed to each of many keys (remote addresses, accounts), each in a token bucket of
// bytes. Past `maxTracked` keys the one heard from longest ago is forgotten, so a new key is never refused
// for want of room. One thread at a time.
class ByteBudgets {
public:
    using Clock = RateLimiter::Clock;

    ByteBudgets(double bytesPerSecond, double burstBytes, size_t maxTracked = 100000)
        : _rate(bytesPerSecond), _burst(burstBytes), _maxTracked(maxTracked) {}

    // Spends `bytes` of `key`'s budget at `now`; false, nothing spent, when it is over the budget.
    bool spend(const std::string& key, size_t bytes, Clock::time_point now);
    // Whether `spend` would refuse `bytes` of `key` at `now`; nothing is spent and no key is added.
    bool wouldRefuse(const std::string& key, size_t bytes, Clock::time_point now) const;
    // Seconds from `now` until `spend` would take `bytes` of `key` (0 when it would now, or `key` is not
    // tracked); nothing is spent.
    double secondsUntil(const std::string& key, size_t bytes, Clock::time_point now) const;
    size_t tracked() const { return _buckets.size(); }

private:
    struct Entry {
        RateLimiter bucket;
        std::list<std::string>::iterator heard;
    };

    double _rate;
    double _burst;
    size_t _maxTracked;
    std::unordered_map<std::string, Entry> _buckets;
    std::list<std::string> _heard;  // the key heard from last at the front
};
