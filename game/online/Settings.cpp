/*
 * Writes the settings record as one flat JSON object and reads it back, so both directions must
 * use the same eight member names. The profile is itself JSON text, stored as an escaped string
 * and not as a nested object.
 */
#include "game/online/Settings.h"

#include "protocol/JsonSupport.h"

Settings* Settings::create() {
    auto* settings = new Settings();
    settings->autorelease();
    return settings;
}

std::string Settings::toJsonString() const {
    // The writer streams straight into the buffer, so the order of the calls below is the order of
    // the members.
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    auto string = [&writer](const char* key, const std::string& value) {
        writer.Key(key);
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    auto flag = [&writer](const char* key, bool value) {
        writer.Key(key);
        writer.Bool(value);
    };
    writer.StartObject();
    string("userUid", _userUid);
    string("userData", _userData);
    string("cfgHash", _cfgHash);
    flag("isMuteMusic", _muteMusic);
    flag("isMuteSound", _muteSound);
    string("language", _language);
    flag("isTutorialSeen", _tutorialSeen);
    flag("isAutoRope", _autoRope);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool Settings::fromJsonString(const std::string& text) {
    rapidjson::Document document;
    if (!JsonSupport::parse(document, text) || !document.IsObject()) {
        // Auto rope is the one value that changes when the text is unusable.
        _autoRope = false;
        return false;
    }
    JsonSupport::readString(document, "userUid", _userUid);
    JsonSupport::readString(document, "userData", _userData);
    JsonSupport::readString(document, "cfgHash", _cfgHash);
    JsonSupport::readBool(document, "isMuteMusic", _muteMusic);
    JsonSupport::readBool(document, "isMuteSound", _muteSound);
    JsonSupport::readString(document, "language", _language);
    JsonSupport::readBool(document, "isTutorialSeen", _tutorialSeen);
    // A new record starts with auto rope on, so a missing member must switch it off explicitly:
    // reading "{}" gives false here and leaves the other seven values alone.
    if (!JsonSupport::member(document, "isAutoRope")) _autoRope = false;
    JsonSupport::readBool(document, "isAutoRope", _autoRope);
    return true;
}
