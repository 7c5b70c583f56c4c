#pragma once

#include <cstddef>
#include <map>
#include <string>

// Counts open connections in all and per remote address (an IPv6 /64 counts as one), and refuses those
// over the caps. One thread.
class AddressLimiter {
public:
    AddressLimiter(size_t maxTotal, size_t maxPerAddress)
        : _maxTotal(maxTotal), _maxPerAddress(maxPerAddress) {}

    // Counts a new connection from `address` (a key from keyOf); false (nothing counted) when a cap is reached.
    bool acquire(const std::string& address);
    // Forgets one connection of `address`.
    void release(const std::string& address);

    // The key under which `address` is counted: an IPv4 address as it is (also when mapped into IPv6), an
    // IPv6 address as its /64 (one subscriber's network), anything unparsable as it is.
    static std::string keyOf(const std::string& address);

    size_t total() const { return _total; }
    size_t from(const std::string& address) const;

private:
    size_t _maxTotal;
    size_t _maxPerAddress;
    size_t _total = 0;
    std::map<std::string, size_t> _perAddress;
};
