/*
 * Turns one channel message into JSON text and back. Each carried record converts itself, and the
 * envelope only places the result under that record's member name, so the writing and the reading
 * side must agree on those names. Record pointers are shared by reference count: the setters swap
 * them and the destructor gives them up. Reading merges into what the envelope already holds, so a
 * fresh envelope is needed where old values must not show through.
 */
#include "game/online/CmdData.h"

#include "engine/base/Values.h"
#include "game/online/ErrorCodes.h"
#include "game/online/JsonSupport.h"
#include "game/online/UserData.h"
#include "game/online/UserTopRatingData.h"
#include "game/online/UserWorldData.h"

CmdData* CmdData::create() {
    auto* command = new CmdData();
    command->autorelease();
    return command;
}

// The row array exists from construction on, which is why the rest of the class uses it without a
// null check. This retain is the one the destructor's release pairs with.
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

void CmdData::toJsonValue(rapidjson::Value& value,
                          rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const {
    using JsonSupport::stringValue;
    value.SetObject();
    value.AddMember("command_id", _commandId, allocator);
    value.AddMember("cmdHash", stringValue(_cmdHash, allocator), allocator);
    value.AddMember("uid", stringValue(_uid, allocator), allocator);
    value.AddMember("token", stringValue(_token, allocator), allocator);
    // A record that is not set leaves no member at all, and the reader takes a missing member as
    // "leave as it is". The same allocator goes to every nested value because AddMember moves the
    // value into the parent without copying its memory.
    if (_worldData) {
        rapidjson::Value world;
        _worldData->toJsonValue(world, allocator);
        value.AddMember("userWorldData", world, allocator);
    }
    if (_userData) {
        rapidjson::Value user;
        _userData->toJsonValue(user, allocator);
        value.AddMember("userData", user, allocator);
    }
    if (_errorCode) {
        rapidjson::Value error;
        _errorCode->toJsonValue(error, allocator);
        value.AddMember("errorCode", error, allocator);
    }
    // An empty board is left out too, so a receiver cannot tell "no rows" from "no board sent".
    if (_topRatingData->count() > 0) {
        rapidjson::Value rows(rapidjson::kArrayType);
        for (size_t i = 0; i < _topRatingData->count(); ++i) {
            auto* row = _topRatingData->at<UserTopRatingData>(i);
            if (!row) break;
            rapidjson::Value item;
            row->toJsonValue(item, allocator);
            rows.PushBack(item, allocator);
        }
        value.AddMember("topRatingData", rows, allocator);
    }
}

void CmdData::fromJsonObj(const rapidjson::Value& value) {
    if (!value.IsObject()) return;
    JsonSupport::readInt(value, "command_id", _commandId);
    JsonSupport::readString(value, "cmdHash", _cmdHash);
    JsonSupport::readString(value, "uid", _uid);
    JsonSupport::readString(value, "token", _token);
    if (const rapidjson::Value* error = JsonSupport::member(value, "errorCode"); error && error->IsObject()) {
        // A record is created only when none is set. One that is already there is updated in
        // place, so other holders of the same object see the change as well.
        if (!_errorCode) setErrorCode(ErrorCodes::create());
        _errorCode->fromJsonObj(*error);
    }
    if (const rapidjson::Value* user = JsonSupport::member(value, "userData"); user && user->IsObject()) {
        if (!_userData) setUserData(UserData::create());
        _userData->fromJsonObj(*user);
    }
    if (const rapidjson::Value* world = JsonSupport::member(value, "userWorldData");
        world && world->IsObject()) {
        if (!_worldData) setWorldData(UserWorldData::create());
        _worldData->fromJsonObj(*world);
    }
    if (const rapidjson::Value* rows = JsonSupport::member(value, "topRatingData"); rows && rows->IsArray()) {
        // A board is its top rows and the asker's own: rows past those are not read.
        for (const rapidjson::Value& item : rows->GetArray()) {
            // The test is "greater than", so with kBoardRows equal to n it still lets a row in at
            // count n and stops at n + 1. Rows the envelope held before count too, while null
            // items are skipped without counting.
            if (_topRatingData->count() > static_cast<size_t>(UserTopRatingData::kBoardRows)) break;
            if (item.IsNull()) continue;
            auto* row = UserTopRatingData::create();
            row->fromJsonObj(item);
            addTopRatingData(row);
        }
    }
}

// A rapidjson Document is itself a Value, so the envelope is written straight into it with its own
// allocator, which must live until the text is made.
std::string CmdData::toJsonText() const {
    rapidjson::Document document;
    toJsonValue(document, document.GetAllocator());
    return JsonSupport::toText(document);
}

engine::String* CmdData::toJsonString() const {
    return engine::String::create(toJsonText());
}

// Valid JSON that is not an object, such as "[1]", gives false just like broken text. True does
// not mean that something changed: "{}" gives true and applies nothing.
bool CmdData::fromJsonString(const std::string& text) {
    rapidjson::Document document;
    if (!JsonSupport::parse(document, text) || !document.IsObject()) return false;
    fromJsonObj(document);
    return true;
}
