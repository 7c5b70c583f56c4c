#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodecFwd.h"
#include "protocol/JsonRecord.h"

namespace engine {
class Array;
}
class ErrorCodes;
class UserData;
class UserTopRatingData;
class UserWorldData;

// One message of the server command channel: a command id, the proof fields, and the records it carries.
// Main thread only.
class CmdData : public JsonRecord<CmdData> {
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

    // The JSON members, in their fixed order.
    static const FieldCodec::Table<CmdData>& fields();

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
