#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <unordered_map>

#include "server/transport/RateLimiter.h"

// How many registrations and logins one address (an IPv6 /64) may make: a burst, then a steady rate.
struct LoginLimits {
    double registrationBurst = 5.0;
    double registrationsPerHour = 20.0;
    double loginBurst = 20.0;
    double loginsPerMinute = 30.0;
    // Addresses remembered at once; idle ones are forgotten first, and past this the one heard from longest
    // ago makes room (an address not seen before is never refused for want of room).
    size_t maxTracked = 100000;
};

// Rate-limits the login endpoint per address: registrations and logins each in a token bucket of their
// own. Refused requests are answered 429 with the seconds to wait. I/O thread only.
class LoginLimiter {
public:
    using Clock = RateLimiter::Clock;

    explicit LoginLimiter(LoginLimits limits = {}) : _limits(limits) {}

    // True when the login body asks for a new account (its "uid" is "-1").
    static bool isRegistration(const std::string& body);
    // Counts one request of `addressKey` (see AddressLimiter::keyOf); 0 when it may go on, otherwise the
    // whole seconds to wait before asking again (nothing counted).
    int admit(const std::string& addressKey, bool registration, Clock::time_point now);
    // Addresses currently remembered.
    size_t tracked() const { return _buckets.size(); }

private:
    struct Buckets {
        RateLimiter registrations;
        RateLimiter logins;
        std::list<std::string>::iterator heard;  // its place in `_heard`
    };
    void forgetIdle(Clock::time_point now);

    LoginLimits _limits;
    std::unordered_map<std::string, Buckets> _buckets;
    // The addresses, the one heard from last at the front.
    std::list<std::string> _heard;
    size_t _sweepAt = 1024;
    Clock::time_point _lastSweep{};
};
