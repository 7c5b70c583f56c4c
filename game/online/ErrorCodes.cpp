/*
 * Converts the error record to and from its two JSON members, using the same key spellings in both
 * directions; a change to one side must be made to the other.
 */
#include "game/online/ErrorCodes.h"

#include "game/online/JsonSupport.h"

ErrorCodes* ErrorCodes::create() {
    auto* record = new ErrorCodes();
    record->autorelease();
    return record;
}

void ErrorCodes::toJsonValue(rapidjson::Value& value,
                             rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const {
    value.SetObject();
    value.AddMember("error_mesage", JsonSupport::stringValue(_message, allocator), allocator);
    value.AddMember("error_id", _id, allocator);
}

void ErrorCodes::fromJsonObj(const rapidjson::Value& value) {
    // A missing member leaves the earlier value in place.
    JsonSupport::readString(value, "error_mesage", _message);
    JsonSupport::readInt(value, "error_id", _id);
}
