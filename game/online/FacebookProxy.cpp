#include "game/online/FacebookProxy.h"

#include "engine/platform/PluginKit.h"

FacebookProxy::FacebookProxy() : Proxy(NAME()) {}

void FacebookProxy::sendEvent(const std::string& name) {
    _events.push_back(name);
    engine::PluginKit::getInstance()->logEvent(name);
}

bool FacebookProxy::isAvailable() const {
    return engine::PluginKit::getInstance()->isSocialAvailable();
}

void FacebookProxy::login() {
    // No social network on this platform: the player stays logged out.
}
