#pragma once

#include <string>
#include <vector>

#include "game/core/Proxy.h"

// The social-network service: analytics events, and whether the player is logged in. Events go to the
// plug-in kit's analytics (engine::PluginKit; the desktop's writes them to the log at debug level) and are
// kept in memory for tests and the debug tools. The desktop has no social network: a login never succeeds.
// Create with new (autoreleased). Main thread only.
class FacebookProxy : public Proxy {
public:
    static const char* NAME() { return "FacebookProxy"; }

    FacebookProxy();

    // Records a named analytics event.
    void sendEvent(const std::string& name);
    // Whether the player is logged in to the social network.
    bool isLoggedIn() const { return _loggedIn; }
    // Whether this platform has the social network at all (the desktop has none).
    bool isAvailable() const;
    // Starts a login with the social network.
    void login();

    // The events recorded so far, oldest first.
    const std::vector<std::string>& getSentEvents() const { return _events; }

private:
    std::vector<std::string> _events;
    bool _loggedIn = false;
};
