/*
 * Loads the keys a client must present from a JSON configuration and checks logins and command
 * hashes against them. Loading yields an object only when all three keys have a value, and both
 * checks compare through Credentials::equalInConstantTime.
 */
#include "server/rules/AccessKeys.h"

#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

#include "protocol/JsonSupport.h"
#include "server/rules/Credentials.h"

AccessKeys::AccessKeys(std::string applicationId, std::string secretKey, std::string sharedKey)
    : _applicationId(std::move(applicationId)),
      _secretKey(std::move(secretKey)),
      _sharedKey(std::move(sharedKey)) {}

std::optional<AccessKeys> AccessKeys::fromConfigFile(const std::string& path, std::string& error) {
    // The game's own config.json: the three keys a client presents (the game reads the rest).
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    rapidjson::Document config;
    // A file that did not open leaves its stream failed, so this one test covers that, broken JSON
    // and a root that is not an object.
    if (!file || !JsonSupport::parse(config, text.str()) || !config.IsObject()) {
        error = "cannot read the configuration " + path;
        return std::nullopt;
    }
    std::string applicationId, secretKey, sharedKey;
    JsonSupport::readString(config, "applicationId", applicationId);
    JsonSupport::readString(config, "secretKey", secretKey);
    JsonSupport::readString(config, "sharedKey", sharedKey);
    // An empty value is refused too, since an empty key would equal an empty value from a client.
    if (applicationId.empty() || secretKey.empty() || sharedKey.empty()) {
        error = "the configuration " + path + " lacks applicationId, secretKey or sharedKey";
        return std::nullopt;
    }
    return AccessKeys(applicationId, secretKey, sharedKey);
}

bool AccessKeys::acceptsLogin(const std::string& applicationId, const std::string& secretKey) const {
    // Both comparisons always run, so the time taken says nothing about which one failed.
    const bool id = Credentials::equalInConstantTime(applicationId, _applicationId);
    const bool secret = Credentials::equalInConstantTime(secretKey, _secretKey);
    return id && secret;
}

bool AccessKeys::acceptsCommandHash(const std::string& commandHash) const {
    // The first colon splits the text, so "ab:cd:ef" is compared as "cd:ef". Without a colon, npos
    // + 1 would wrap to 0 and the whole text would be compared.
    const size_t colon = commandHash.find(':');
    if (colon == std::string::npos) return false;
    return Credentials::equalInConstantTime(commandHash.substr(colon + 1), _sharedKey);
}
