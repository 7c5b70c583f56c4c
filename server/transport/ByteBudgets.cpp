/*
 * Keeps a token bucket per key and a list of the same keys ordered by last use. Only spend changes
 * either; the two queries leave the order alone.
 */
#include "server/transport/ByteBudgets.h"

#include <algorithm>

bool ByteBudgets::wouldRefuse(const std::string& key, size_t bytes, Clock::time_point now) const {
    auto found = _buckets.find(key);
    return found != _buckets.end() && !found->second.bucket.wouldAllow(now, static_cast<double>(bytes));
}

double ByteBudgets::secondsUntil(const std::string& key, size_t bytes, Clock::time_point now) const {
    auto found = _buckets.find(key);
    return found == _buckets.end() ? 0.0 : found->second.bucket.secondsUntilAllowed(now, static_cast<double>(bytes));
}

bool ByteBudgets::spend(const std::string& key, size_t bytes, Clock::time_point now) {
    auto found = _buckets.find(key);
    if (found == _buckets.end()) {
        // At least one key stays tracked even with a limit of 0.
        while (!_buckets.empty() && _buckets.size() >= std::max<size_t>(1, _maxTracked)) {
            // The bucket goes first, while the list still holds its key.
            _buckets.erase(_heard.back());
            _heard.pop_back();
        }
        _heard.push_front(key);
        found = _buckets.emplace(key, Entry{RateLimiter(_rate, _burst), _heard.begin()}).first;
    } else {
        // Splicing moves the node without invalidating the iterator stored in the entry.
        _heard.splice(_heard.begin(), _heard, found->second.heard);
    }
    return found->second.bucket.allow(now, static_cast<double>(bytes));
}
