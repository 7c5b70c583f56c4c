/*
 * Builds a command envelope and maps it to and from JSON through one field table, which writing
 * and reading both walk. The envelope holds a reference to each record it carries, taken by the
 * setters or while reading, and gives them back in its destructor. Reading merges into the present
 * state: a key absent from the input leaves its member as it was, and leaderboard rows are
 * appended to those already held.
 */
#include "protocol/CmdData.h"

#include "engine/base/Values.h"
#include "protocol/ErrorCodes.h"
#include "protocol/FieldCodec.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"
#include "protocol/UserWorldData.h"

CmdData* CmdData::create() {
    auto* command = new CmdData();
    command->autorelease();
    return command;
}

CmdData::CmdData() : _topRatingData(engine::Array::create()) {
    _topRatingData->retain();
}

CmdData::~CmdData() {
    if (_worldData) _worldData->release();
    if (_userData) _userData->release();
    if (_errorCode) _errorCode->release();
    _topRatingData->release();
}

void CmdData::setWorldData(UserWorldData* worldData) {
    engine::assignRetained(_worldData, worldData);
}

void CmdData::setUserData(UserData* userData) {
    engine::assignRetained(_userData, userData);
}

void CmdData::setErrorCode(ErrorCodes* errorCode) {
    engine::assignRetained(_errorCode, errorCode);
}

void CmdData::addTopRatingData(UserTopRatingData* row) {
    if (row) _topRatingData->addObject(row);
}

const FieldCodec::Table<CmdData>& CmdData::fields() {
    using namespace FieldCodec;
    using R = CmdData;
    static const Table<R> table = {
        integer<R, &R::_commandId>("command_id"),
        text<R, &R::_cmdHash>("cmdHash"),
        text<R, &R::_uid>("uid"),
        text<R, &R::_token>("token"),
        record<R, UserWorldData, &R::_worldData>("userWorldData"),
        record<R, UserData, &R::_userData>("userData"),
        record<R, ErrorCodes, &R::_errorCode>("errorCode"),
        // The leaderboard rows, written while there are any; null items are skipped.
        {"topRatingData",
         [](const R& r, const char* key, rapidjson::Value& o, Allocator& a) {
             if (r._topRatingData->count() == 0) return;
             rapidjson::Value rows(rapidjson::kArrayType);
             for (size_t i = 0; i < r._topRatingData->count(); ++i) {
                 auto* row = r._topRatingData->at<UserTopRatingData>(i);
                 if (!row) break;
                 rapidjson::Value item;
                 row->toJsonValue(item, a);
                 // PushBack moves the value out and leaves item null, so each row starts from its
                 // own fresh item.
                 rows.PushBack(item, a);
             }
             // StringRef keeps the pointer without copying the key, which works because the
             // table's keys are string literals.
             o.AddMember(rapidjson::StringRef(key), rows, a);
         },
         [](R& r, const rapidjson::Value& v) {
             if (!v.IsArray()) return;
             // A board is its top rows and the asker's own: rows past those are not read.
             for (const rapidjson::Value& item : v.GetArray()) {
                 // The count is tested before a row is added, so reading can fill the list to one
                 // more than kBoardRows: were that 10, ten held rows would still let an eleventh
                 // in. Rows held before the read count too.
                 if (r._topRatingData->count() > static_cast<size_t>(UserTopRatingData::kBoardRows)) break;
                 if (item.IsNull()) continue;
                 auto* row = UserTopRatingData::create();
                 row->fromJsonObj(item);
                 r.addTopRatingData(row);
             }
         }},
    };
    return table;
}

PENDULA_JSON_RECORD(CmdData);
