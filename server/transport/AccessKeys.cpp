/*
 * Loads the application id, secret key and shared key from a configuration file and checks what
 * clients present against them. A missing value fails the load, so keys built from a file are
 * never empty.
 */
#include "server/transport/AccessKeys.h"

#include "game/online/GameConfig.h"
#include "server/rules/Credentials.h"

AccessKeys::AccessKeys(std::string applicationId, std::string secretKey, std::string sharedKey)
    : _applicationId(std::move(applicationId)),
      _secretKey(std::move(secretKey)),
      _sharedKey(std::move(sharedKey)) {}

std::optional<AccessKeys> AccessKeys::fromConfigFile(const std::string& path, std::string& error) {
    GameConfig config;
    if (!config.loadFromFile(path)) {
        error = "cannot read the configuration " + path;
        return std::nullopt;
    }
    // An empty key would match an empty credential, so one missing value refuses the whole
    // configuration.
    if (config.getApplicationId().empty() || config.getSecretKey().empty() || config.getSharedKey().empty()) {
        error = "the configuration " + path + " lacks applicationId, secretKey or sharedKey";
        return std::nullopt;
    }
    return AccessKeys(config.getApplicationId(), config.getSecretKey(), config.getSharedKey());
}

bool AccessKeys::acceptsLogin(const std::string& applicationId, const std::string& secretKey) const {
    // Both comparisons always run, so the time taken says nothing about which one failed.
    const bool id = Credentials::equalInConstantTime(applicationId, _applicationId);
    const bool secret = Credentials::equalInConstantTime(secretKey, _secretKey);
    return id && secret;
}

bool AccessKeys::acceptsCommandHash(const std::string& commandHash) const {
    // Splits at the first colon only: "a:b:c" compares "b:c" with the shared key, and a hash
    // without a colon is refused before any comparison.
    const size_t colon = commandHash.find(':');
    if (colon == std::string::npos) return false;
    return Credentials::equalInConstantTime(commandHash.substr(colon + 1), _sharedKey);
}
