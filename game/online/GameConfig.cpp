/*
 * Reads the build settings from JSON into one process-wide object and passes the shared key on to
 * the file encryption. Loading by search path and loading from a given file both end in
 * loadFromText, so replacing the values and setting the key happen in one place.
 */
#include "game/online/GameConfig.h"

#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/Xxtea.h"
#include "protocol/JsonSupport.h"

GameConfig& GameConfig::shared() {
    static GameConfig config;
    static bool loaded = false;
    // The flag is set before the load and stays set when the load fails, so a missing file is
    // searched for and logged once, not on every call.
    if (!loaded) {
        loaded = true;
        auto* files = engine::FileUtils::getInstance();
        const std::string path = files->fullPathForFilename(kFileName);
        if (path.empty() || !config.loadFromText(files->getStringFromFile(path)))
            engine::log("%s is missing or is not a JSON object: no server or shared key configured",
                        kFileName);
    }
    return config;
}

bool GameConfig::loadFromText(std::string_view text) {
    rapidjson::Document document;
    if (!JsonSupport::parse(document, text) || !document.IsObject()) return false;
    // Reading into a fresh object makes members missing from the text come out empty instead of
    // keeping an earlier value.
    GameConfig loaded;
    JsonSupport::readString(document, "serverHost", loaded._serverHost);
    JsonSupport::readString(document, "applicationId", loaded._applicationId);
    JsonSupport::readString(document, "secretKey", loaded._secretKey);
    JsonSupport::readString(document, "sharedKey", loaded._sharedKey);
    JsonSupport::readString(document, "pluginKey", loaded._pluginKey);
    JsonSupport::readString(document, "pluginSecret", loaded._pluginSecret);
    *this = loaded;
    // Protected files are readable only under the same 16 bytes: the shared key and a zero byte. No key
    // configured means no protected file gets written rather than one under a key nobody has.
    if (!_sharedKey.empty()) engine::Xxtea::setApplicationKey(engine::Xxtea::keyFromString(_sharedKey));
    return true;
}

// An empty file opens but holds no JSON object, so it gives false and changes nothing.
bool GameConfig::loadFromFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    std::ostringstream text;
    text << file.rdbuf();
    return loadFromText(text.str());
}
