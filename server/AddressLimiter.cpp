/*
 * Counts open connections in total and per key; each successful acquire must be paired with one
 * release of the same key.
 */
#include "server/AddressLimiter.h"

bool AddressLimiter::acquire(const std::string& address) {
    if (_total >= _maxTotal) return false;
    size_t& count = _perAddress[address];
    if (count >= _maxPerAddress) {
        // The lookup above inserted a zero entry, which must not stay behind after a refusal.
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
