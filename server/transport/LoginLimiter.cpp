/*
 * Charges each login request to one of two token buckets kept per address, and bounds how many
 * addresses are remembered. admit finds or creates the entry, moves it to the front of _heard and
 * asks the bucket, while forgetIdle thins the map now and then. _buckets and _heard hold the same
 * addresses, so they must change together.
 */
#include "server/transport/LoginLimiter.h"

#include <algorithm>
#include <cmath>

#include "protocol/JsonSupport.h"

bool LoginLimiter::isRegistration(const std::string& body) {
    rapidjson::Document document;
    if (!JsonSupport::parse(document, body)) return false;
    const rapidjson::Value* uid = JsonSupport::member(document, "uid");
    // The value must be the string "-1"; a numeric -1 does not count.
    return uid && uid->IsString() && std::string(uid->GetString(), uid->GetStringLength()) == "-1";
}

int LoginLimiter::admit(const std::string& addressKey, bool registration, Clock::time_point now) {
    if (_buckets.size() >= _sweepAt || (_buckets.size() > 1024 && now - _lastSweep > std::chrono::minutes(1)))
        forgetIdle(now);
    auto found = _buckets.find(addressKey);
    if (found == _buckets.end()) {
        while (!_buckets.empty() && _buckets.size() >= std::max<size_t>(1, _limits.maxTracked)) {
            // The map entry goes first, because its key is read from the list node that pop_back
            // destroys.
            _buckets.erase(_heard.back());
            _heard.pop_back();
        }
        _heard.push_front(addressKey);
        found = _buckets
                    .emplace(addressKey,
                             Buckets{RateLimiter(_limits.registrationsPerHour / 3600.0, _limits.registrationBurst),
                                     RateLimiter(_limits.loginsPerMinute / 60.0, _limits.loginBurst),
                                     _heard.begin()})
                    .first;
    } else {
        // splice moves the node without invalidating the iterator stored in the entry.
        _heard.splice(_heard.begin(), _heard, found->second.heard);
    }
    RateLimiter& bucket = registration ? found->second.registrations : found->second.logins;
    const double wait = bucket.secondsUntilAllowed(now);
    // Rounded up and at least 1, since 0 means admitted: 1.2 seconds gives 2.
    if (wait > 0.0) return std::max(1, static_cast<int>(std::ceil(wait)));
    bucket.allow(now);
    return 0;
}

void LoginLimiter::forgetIdle(Clock::time_point now) {
    for (auto it = _buckets.begin(); it != _buckets.end();) {
        if (it->second.registrations.isFull(now) && it->second.logins.isFull(now)) {
            // Must precede the map erase, which destroys the stored iterator.
            _heard.erase(it->second.heard);
            it = _buckets.erase(it);
        } else {
            ++it;
        }
    }
    _lastSweep = now;
    // Sweep again only once the map has grown well past what is left.
    _sweepAt = std::max<size_t>(1024, _buckets.size() * 2);
}
