#pragma once

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"

namespace engine {
class Array;
class String;
}  // namespace engine
class ErrorCodes;
class UserData;
class UserTopRatingData;
class UserWorldData;

// One message of the server command channel: a command id, the proof fields, and the records it carries.
// Main thread only.
class CmdData : public engine::Ref {
public:
    // A new envelope (id 0, connection allowed, empty strings, no records), autoreleased.
    static CmdData* create();
    ~CmdData() override;

    int32_t getCommand_id() const { return _commandId; }
    void setCommand_id(int32_t id) { _commandId = id; }
    // Local flag, never serialised.
    bool getConnectionAllowed() const { return _connectionAllowed; }
    void setConnectionAllowed(bool allowed) { _connectionAllowed = allowed; }
    const std::string& getCmdHash() const { return _cmdHash; }
    void setCmdHash(const std::string& hash) { _cmdHash = hash; }
    const std::string& getUid() const { return _uid; }
    void setUid(const std::string& uid) { _uid = uid; }
    const std::string& getToken() const { return _token; }
    void setToken(const std::string& token) { _token = token; }

    // The carried records (borrowed), or null; the setters retain the new record and drop the old one.
    UserWorldData* getWorldData() const { return _worldData; }
    void setWorldData(UserWorldData* worldData);
    UserData* getUserData() const { return _userData; }
    void setUserData(UserData* userData);
    ErrorCodes* getErrorCode() const { return _errorCode; }
    void setErrorCode(ErrorCodes* errorCode);
    // The leaderboard rows (borrowed, never null).
    engine::Array* getTopRatingData() const { return _topRatingData; }
    // Appends a row (retained).
    void addTopRatingData(UserTopRatingData* row);

    // Sets `value` to the envelope's JSON object (members in their fixed order).
    void toJsonValue(rapidjson::Value& value,
                     rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const;
    // Applies the members of `value` that are present and of the expected type; the rest stays.
    void fromJsonObj(const rapidjson::Value& value);
    // The compact JSON text, autoreleased.
    engine::String* toJsonString() const;
    std::string toJsonText() const;
    // Parses `text` and applies it; text that does not parse leaves the envelope as it was.
    // Returns whether `text` was a JSON object.
    bool fromJsonString(const std::string& text);

private:
    CmdData();

    int32_t _commandId = 0;
    bool _connectionAllowed = true;
    std::string _cmdHash;
    std::string _uid;
    std::string _token;
    UserWorldData* _worldData = nullptr;
    UserData* _userData = nullptr;
    ErrorCodes* _errorCode = nullptr;
    engine::Array* _topRatingData;
};
