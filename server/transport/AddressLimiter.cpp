/*
 * Keeps one count per address key and a total that equals their sum. Each successful acquire needs
 * one release with the same key, or the caps fill up for good.
 */
#include "server/transport/AddressLimiter.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>

bool AddressLimiter::acquire(const std::string& address) {
    // Checked before the map lookup, which would add an entry for a refused address.
    if (_total >= _maxTotal) return false;
    size_t& count = _perAddress[address];
    if (count >= _maxPerAddress) {
        // With a cap of 0 the lookup above has just added this entry; no release would ever remove
        // it.
        if (count == 0) _perAddress.erase(address);
        return false;
    }
    ++count;
    ++_total;
    return true;
}

void AddressLimiter::release(const std::string& address) {
    auto found = _perAddress.find(address);
    if (found == _perAddress.end()) return;
    --_total;
    if (--found->second == 0) _perAddress.erase(found);
}

size_t AddressLimiter::from(const std::string& address) const {
    auto found = _perAddress.find(address);
    return found == _perAddress.end() ? 0 : found->second;
}

std::string AddressLimiter::keyOf(const std::string& address) {
    unsigned char bytes[16];
    // Plain IPv4 text does not parse as IPv6, so it leaves here unchanged.
    if (inet_pton(AF_INET6, address.c_str(), bytes) != 1) return address;
    static const unsigned char mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    char text[64];
    if (std::equal(mappedPrefix, mappedPrefix + 12, bytes)) {
        std::snprintf(text, sizeof text, "%u.%u.%u.%u", bytes[12], bytes[13], bytes[14], bytes[15]);
        return text;
    }
    // The first 8 bytes are the /64: 2001:db8:1:2::5 becomes "2001:0db8:0001:0002::/64".
    std::snprintf(text, sizeof text, "%02x%02x:%02x%02x:%02x%02x:%02x%02x::/64", bytes[0], bytes[1], bytes[2],
                  bytes[3], bytes[4], bytes[5], bytes[6], bytes[7]);
    return text;
}
