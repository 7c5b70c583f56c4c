/*
 * Converts a leaderboard row between its fields and JSON text, with the player's profile nested
 * inside. Both text forms go through toJsonValue, and parsed text goes through fromJsonObj, so the
 * member names must match in those two methods.
 */
#include "game/online/UserTopRatingData.h"

#include "engine/base/Values.h"
#include "game/online/JsonSupport.h"
#include "game/online/UserData.h"

UserTopRatingData* UserTopRatingData::create() {
    auto* row = new UserTopRatingData();
    // The caller must retain the row to keep it beyond the current autorelease cycle.
    row->autorelease();
    return row;
}

UserTopRatingData::~UserTopRatingData() {
    if (_userData) _userData->release();
}

void UserTopRatingData::setUserData(UserData* userData) {
    engine::assignRetained(_userData, userData);
}

void UserTopRatingData::toJsonValue(
    rapidjson::Value& value, rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const {
    value.SetObject();
    value.AddMember("level", _level, allocator);
    value.AddMember("time", _time, allocator);
    value.AddMember("rating", _rating, allocator);
    value.AddMember("place", _place, allocator);
    value.AddMember("lastPlace", _lastPlace, allocator);
    // An empty id is left out, so reading such text into a reused row keeps that row's earlier id.
    if (!_worldDataId.empty())
        value.AddMember("worldDataId", JsonSupport::stringValue(_worldDataId, allocator), allocator);
    if (_userData) {
        rapidjson::Value user;
        _userData->toJsonValue(user, allocator);
        // AddMember moves the nested value into the parent and leaves user null, so it must be
        // filled before this call.
        value.AddMember("userData", user, allocator);
    }
}

void UserTopRatingData::fromJsonObj(const rapidjson::Value& value) {
    if (!value.IsObject()) return;
    JsonSupport::readInt(value, "level", _level);
    JsonSupport::readInt(value, "time", _time);
    JsonSupport::readInt(value, "rating", _rating);
    JsonSupport::readInt(value, "place", _place);
    JsonSupport::readInt(value, "lastPlace", _lastPlace);
    JsonSupport::readString(value, "worldDataId", _worldDataId);
    if (const rapidjson::Value* user = JsonSupport::member(value, "userData"); user && user->IsObject()) {
        // A profile is created only when the row has none. An existing one is updated in place,
        // which other holders of the same object will see.
        if (!_userData) setUserData(UserData::create());
        _userData->fromJsonObj(*user);
    }
}

std::string UserTopRatingData::toJsonText() const {
    rapidjson::Document document;
    // The values are built with the document's own allocator, so they live exactly as long as the
    // document.
    toJsonValue(document, document.GetAllocator());
    return JsonSupport::toText(document);
}

engine::String* UserTopRatingData::toJsonString() const {
    return engine::String::create(toJsonText());
}

bool UserTopRatingData::fromJsonString(const std::string& text) {
    rapidjson::Document document;
    // Valid JSON that is not an object, such as "[1]", is refused before any field changes.
    if (!JsonSupport::parse(document, text) || !document.IsObject()) return false;
    fromJsonObj(document);
    return true;
}
