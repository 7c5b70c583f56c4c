#pragma once

#include <string>
#include <string_view>

// The game's build settings, read from "config.json" in the package: the server host, the application id
// and secret key sent to the server, the shared key (also the key of protected local data) and the
// plug-in kit's key and secret. The game and the game server read the same file. Values are secrets:
// never log them. Main thread only.
class GameConfig {
public:
    // The configuration file's name in the package.
    static constexpr const char* kFileName = "config.json";

    // The configuration of this process; the first call loads "config.json" through the engine's file search
    // paths (a missing file leaves every value empty and logs that it is missing).
    static GameConfig& shared();

    // Replaces the values by those of the JSON text (missing members become empty) and makes a non-empty
    // shared key the application key of protected data. False, changing nothing, when the text is not a JSON
    // object.
    bool loadFromText(std::string_view text);
    // The same from a file; false when it cannot be read or parsed.
    bool loadFromFile(const std::string& path);

    const std::string& getServerHost() const { return _serverHost; }
    const std::string& getApplicationId() const { return _applicationId; }
    const std::string& getSecretKey() const { return _secretKey; }
    const std::string& getSharedKey() const { return _sharedKey; }
    const std::string& getPluginKey() const { return _pluginKey; }
    const std::string& getPluginSecret() const { return _pluginSecret; }

private:
    std::string _serverHost;
    std::string _applicationId;
    std::string _secretKey;
    std::string _sharedKey;
    std::string _pluginKey;
    std::string _pluginSecret;
};
