#pragma once

#include <memory>
#include <string>

// Hears the game-service plug-in (Google Play Games on a phone).
class GameServicesListener {
public:
    // Connection status reported by the plug-in; 1000 means connected.
    static constexpr int kConnected = 1000;

    virtual ~GameServicesListener();
    virtual void onConnectionStatus(int status) = 0;
    // Score and achievement reports; the game does nothing with them.
    virtual void onScoreSubmitted() {}
    virtual void onAchievementUnlocked() {}
};

// The game-service plug-in: sign-in and the signed-in player's id, the least the game uses. The platform
// supplies the real one; until `setInstance` installs it, the process has the desktop one, which has no
// service to sign in to (never signed in, no player id). Main thread only.
class GameServices {
public:
    virtual ~GameServices();

    // The process-wide plug-in (borrowed).
    static GameServices* getInstance();
    // Installs a plug-in; null brings back the desktop one.
    static void setInstance(std::unique_ptr<GameServices> services);

    virtual void init() {}
    // The listener (borrowed) hears the status; null stops it.
    void setListener(GameServicesListener* listener) { _listener = listener; }
    GameServicesListener* getListener() const { return _listener; }
    // Whether this platform has the service at all; the desktop one has none.
    virtual bool isAvailable() const { return false; }
    virtual bool isSignedIn() const { return false; }
    // Starts a sign-in; the outcome arrives as a connection status.
    virtual void signIn() {}
    // The signed-in player's id; empty when not signed in.
    virtual std::string getPlayerId() const { return {}; }

private:
    GameServicesListener* _listener = nullptr;
};
