#pragma once

#include <optional>
#include <string>

// The three values a client must present: the application id and secret key (HTTP headers of the login) and
// the shared key (the part of every command hash after its colon). They come from the same "config.json"
// the game reads. Secrets: never logged. Any thread.
class AccessKeys {
public:
    AccessKeys(std::string applicationId, std::string secretKey, std::string sharedKey);

    // Reads the keys from a config.json file; nothing, with `error` set, when the file cannot be read or a
    // key is missing.
    static std::optional<AccessKeys> fromConfigFile(const std::string& path, std::string& error);

    // True when both login headers carry this server's values.
    bool acceptsLogin(const std::string& applicationId, const std::string& secretKey) const;
    // True when the command hash is "<anything>:<shared key>".
    bool acceptsCommandHash(const std::string& commandHash) const;

    const std::string& sharedKey() const { return _sharedKey; }
    const std::string& applicationId() const { return _applicationId; }
    const std::string& secretKey() const { return _secretKey; }

private:
    std::string _applicationId;
    std::string _secretKey;
    std::string _sharedKey;
};
