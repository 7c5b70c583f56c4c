#include "game/online/FacebookProxy.h"

FacebookProxy::FacebookProxy() : Proxy(NAME()) {}

void FacebookProxy::sendEvent(const std::string& name) {
    _events.push_back(name);
}

void FacebookProxy::login() {
    // No social network on this platform: the player stays logged out.
}
