/*
 * Creates autoreleased leaderboard rows that hold a reference to their player, and maps them to
 * and from JSON through a field table shared by all rows.
 */
#include "protocol/UserTopRatingData.h"

#include "engine/base/Values.h"
#include "protocol/FieldCodec.h"
#include "protocol/UserData.h"

UserTopRatingData* UserTopRatingData::create() {
    auto* row = new UserTopRatingData();
    row->autorelease();
    return row;
}

UserTopRatingData::~UserTopRatingData() {
    // A row may have no player; otherwise this gives back the reference taken by setUserData.
    if (_userData) _userData->release();
}

void UserTopRatingData::setUserData(UserData* userData) {
    engine::assignRetained(_userData, userData);
}

const FieldCodec::Table<UserTopRatingData>& UserTopRatingData::fields() {
    using namespace FieldCodec;
    using R = UserTopRatingData;
    static const Table<R> table = {
        integer<R, &R::_level>("level"),
        integer<R, &R::_time>("time"),
        integer<R, &R::_rating>("rating"),
        integer<R, &R::_place>("place"),
        integer<R, &R::_lastPlace>("lastPlace"),
        optionalText<R, &R::_worldDataId>("worldDataId"),
        record<R, UserData, &R::_userData>("userData"),
    };
    return table;
}

PENDULA_JSON_RECORD(UserTopRatingData);
