/*
 * Creates autoreleased run records that hold a reference to their player, and maps them to and
 * from JSON through a field table shared by all records.
 */
#include "protocol/UserWorldData.h"

#include "engine/base/Values.h"
#include "protocol/FieldCodec.h"
#include "protocol/UserData.h"

UserWorldData* UserWorldData::create() {
    auto* record = new UserWorldData();
    record->autorelease();
    return record;
}

UserWorldData::~UserWorldData() {
    // A record may have no player; otherwise this gives back the reference taken by setUserData.
    if (_userData) _userData->release();
}

void UserWorldData::setUserData(UserData* userData) {
    engine::assignRetained(_userData, userData);
}

const FieldCodec::Table<UserWorldData>& UserWorldData::fields() {
    using namespace FieldCodec;
    using R = UserWorldData;
    static const Table<R> table = {
        integer<R, &R::_level>("level"),
        integer<R, &R::_time>("time"),
        integer<R, &R::_score>("score"),
        integer<R, &R::_rating>("rating"),
        integer<R, &R::_version>("version"),
        optionalText<R, &R::_worldDataJson>("worldDataJson"),
        optionalText<R, &R::_objectId>("objectId"),
        record<R, UserData, &R::_userData>("userData"),
    };
    return table;
}

PENDULA_JSON_RECORD(UserWorldData);
