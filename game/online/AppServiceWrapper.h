#pragma once

#include <string>

#include "engine/base/Ref.h"
#include "engine/net/WebSocket.h"

namespace engine {
class CallFunc;
}
class CmdData;

// The single connection to the game server: the HTTP registration and login, then one WebSocket command
// channel of zlib-compressed envelopes. Every outcome becomes a notification of the Facade. The server's
// URLs are "http://" + host + ":8080/hollow-finch/login" and "ws://" + host + ":8080/hollow-finch/wsc" for
// the configured host, unless the server address file "server.bin" (writable directory) names others, or the
// launcher overrode the server for this run. Never logs a token, a user id or a key. Main thread only.
class AppServiceWrapper : public engine::Ref, public engine::WebSocket::Delegate {
public:
    // The fixed part of the command hash of the two HTTP requests, before the colon and the shared key.
    static constexpr const char* kLoginHashPrefix = "hfLogin8";

    // The process-wide connection, created (reading "server.bin") on first use; borrowed.
    static AppServiceWrapper* getInstance();
    // Closes the channel and deletes the connection; the next getInstance makes a new one.
    static void destroyInstance();

    // Points this run at another server without writing anything: "HOST:PORT" gives "http://HOST:PORT" and
    // "ws://HOST:PORT"; "https://HOST:PORT" gives https and wss. It wins over "server.bin" and applies to the
    // connection at once. False, changing nothing, when the text is not of that form; "" removes it.
    static bool setServerOverride(const std::string& server);
    // True while the launcher's override is set: the run keeps its account in memory and writes nothing.
    static bool hasServerOverride();

    // HTTP registration of a new account (user id "-1"): "registration_user_ok" with the new "uid" and
    // "token", or "connection_interrupted".
    void registrationNewUser();
    // HTTP login: "login_ok" with the token, "login_fail", or "connection_interrupted"; with no account yet
    // ("" or "-1") it sends "registration_user" instead of a request.
    void loginUser(const std::string& uid);
    // Closes any channel, then opens a new one to the current channel URL.
    void WSConnect();
    // Marks the connection logged out, sends "user_disconnect", and closes and deletes the channel.
    void WSClose();
    // Completes the envelope's command hash with the shared key and sends it compressed as one binary
    // message; nothing at all when there is no channel. The account fields (user id, token) are the
    // sender's to fill (ServerCommand::send), so the channel needs nothing of the proxies.
    void updateUserData(CmdData* command);

    // The channel is open.
    bool isLoggedIn() const { return _loggedIn; }
    // An HTTP login or registration is out, or the channel it led to is still opening: another login now
    // would replace the token that channel presents.
    bool isOnLogin() const { return _onLogin || _channelOpening; }
    // Keeps `action` (retained) to run once the channel opens, replacing and releasing any earlier one.
    void setOnLogin(engine::CallFunc* action);
    // The action waiting for the channel (borrowed), or null.
    engine::CallFunc* getOnLogin() const { return _pendingAction; }

    // At launch: the same as WSClose.
    void registerServices();
    // The game's atlases.
    static constexpr const char* kAtlases[] = {"back.plist", "game.plist", "ui.plist"};
    // At launch: loads the atlases "back.plist", "game.plist" and "ui.plist" into the sprite frame cache.
    void loadLocalSpriteFrames();

    const std::string& getUrlLoginDefault() const { return _urlLoginDefault; }
    const std::string& getUrlWCSDefault() const { return _urlWCSDefault; }
    const std::string& getUrlLoginCurrent() const { return _urlLoginCurrent; }
    // "server.bin" exists but cannot be read as a value map: no server is asked this run (the account it
    // belongs to may be on the server it named), and every login answers "connection_interrupted".
    bool isAddressFileDamaged() const { return _addressFileDamaged; }
    const std::string& getUrlWCSCurrent() const { return _urlWCSCurrent; }

    // Channel callbacks (from the engine, on the main thread).
    void onOpen(engine::WebSocket* socket) override;
    void onMessage(engine::WebSocket* socket, const engine::WebSocket::Data& data) override;
    void onClose(engine::WebSocket* socket) override;
    void onError(engine::WebSocket* socket, engine::WebSocket::ErrorCode error) override;
    // One inflated message: hands a non-empty text to the next frame as "cmd_response".
    void onRecieve(const std::string& text);

    ~AppServiceWrapper() override;

private:
    AppServiceWrapper();
    void applyUrls();
    void sendLoginRequest(const std::string& uid, bool registration);

    engine::WebSocket* _socket = nullptr;
    std::string _urlLoginDefault;
    std::string _urlWCSDefault;
    std::string _urlLoginCurrent;
    std::string _urlWCSCurrent;
    bool _loggedIn = false;
    bool _onLogin = false;
    bool _channelOpening = false;
    engine::CallFunc* _pendingAction = nullptr;
    // Requests still out carry this generation; answers to an older one (the connection was replaced) are
    // ignored.
    unsigned _generation = 0;
    bool _addressFileDamaged = false;

    static AppServiceWrapper* s_instance;
};
