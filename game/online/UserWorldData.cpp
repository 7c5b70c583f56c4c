/*
 * Stores one played level's record and converts it to and from JSON, including its world data as a
 * text member and the player's profile as a nested object. Writing and reading meet in toJsonValue
 * and fromJsonObj; a new field needs the same member name in both.
 */
#include "game/online/UserWorldData.h"

#include "engine/base/Values.h"
#include "game/online/JsonSupport.h"
#include "game/online/UserData.h"

UserWorldData* UserWorldData::create() {
    auto* record = new UserWorldData();
    record->autorelease();
    return record;
}

UserWorldData::~UserWorldData() {
    // The profile is optional, and this drops the reference taken in setUserData.
    if (_userData) _userData->release();
}

void UserWorldData::setUserData(UserData* userData) {
    engine::assignRetained(_userData, userData);
}

void UserWorldData::toJsonValue(rapidjson::Value& value,
                                rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const {
    using JsonSupport::stringValue;
    value.SetObject();
    value.AddMember("level", _level, allocator);
    value.AddMember("time", _time, allocator);
    value.AddMember("score", _score, allocator);
    value.AddMember("rating", _rating, allocator);
    value.AddMember("version", _version, allocator);
    // The world data is itself JSON text but is added as a string, so readers get it back as text
    // and must parse it separately.
    if (!_worldDataJson.empty())
        value.AddMember("worldDataJson", stringValue(_worldDataJson, allocator), allocator);
    if (!_objectId.empty()) value.AddMember("objectId", stringValue(_objectId, allocator), allocator);
    // Without a profile the member is missing altogether rather than null.
    if (_userData) {
        rapidjson::Value user;
        _userData->toJsonValue(user, allocator);
        value.AddMember("userData", user, allocator);
    }
}

void UserWorldData::fromJsonObj(const rapidjson::Value& value) {
    // A value of another type leaves the whole record untouched, as member lookup needs an object.
    if (!value.IsObject()) return;
    JsonSupport::readInt(value, "level", _level);
    JsonSupport::readInt(value, "time", _time);
    JsonSupport::readInt(value, "score", _score);
    JsonSupport::readInt(value, "rating", _rating);
    JsonSupport::readInt(value, "version", _version);
    JsonSupport::readString(value, "worldDataJson", _worldDataJson);
    JsonSupport::readString(value, "objectId", _objectId);
    if (const rapidjson::Value* user = JsonSupport::member(value, "userData"); user && user->IsObject()) {
        // The profile must exist before the nested members can be applied. One already held keeps
        // the values that the JSON does not mention.
        if (!_userData) setUserData(UserData::create());
        _userData->fromJsonObj(*user);
    }
}

std::string UserWorldData::toJsonText() const {
    rapidjson::Document document;
    toJsonValue(document, document.GetAllocator());
    // The text is produced while the document, which owns the values' memory, is still alive.
    return JsonSupport::toText(document);
}

engine::String* UserWorldData::toJsonString() const {
    return engine::String::create(toJsonText());
}

bool UserWorldData::fromJsonString(const std::string& text) {
    rapidjson::Document document;
    // The parse result is tested first, so the type check looks at a document that was read
    // successfully.
    if (!JsonSupport::parse(document, text) || !document.IsObject()) return false;
    fromJsonObj(document);
    return true;
}
