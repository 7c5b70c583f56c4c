#pragma once

#include <string>

struct ServerState;

// One counted connection; gives its place back when the last session holding it ends. Shared by the
// sessions of one connection (the HTTP session, then its channel), whichever thread ends last.
class ConnectionSlot {
public:
    ConnectionSlot(ServerState& state, std::string address, std::string key)
        : _state(state), _address(std::move(address)), _key(std::move(key)) {}
    ~ConnectionSlot();
    const std::string& address() const { return _address; }
    // What the caps count it under (AddressLimiter::keyOf).
    const std::string& key() const { return _key; }

private:
    ServerState& _state;
    std::string _address;
    std::string _key;
};
