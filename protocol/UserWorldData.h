#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "protocol/FieldCodecFwd.h"
#include "protocol/JsonRecord.h"

class UserData;

// One player's stored run on one level with its result, as the server keeps and hands it out.
// Main thread only.
class UserWorldData : public JsonRecord<UserWorldData> {
public:
    // A new record (time 180, version -1, the rest zero or empty), autoreleased.
    static UserWorldData* create();
    ~UserWorldData() override;

    int32_t getLevel() const { return _level; }
    void setLevel(int32_t level) { _level = level; }
    // The finish time; milliseconds when the client sends a run.
    int32_t getTime() const { return _time; }
    void setTime(int32_t time) { _time = time; }
    int32_t getScore() const { return _score; }
    void setScore(int32_t score) { _score = score; }
    int32_t getRating() const { return _rating; }
    void setRating(int32_t rating) { _rating = rating; }
    int32_t getVersion() const { return _version; }
    void setVersion(int32_t version) { _version = version; }
    // The recorded run as JSON text.
    const std::string& getWorldDataJson() const { return _worldDataJson; }
    void setWorldDataJson(std::string json) { _worldDataJson = std::move(json); }
    const std::string& getObjectId() const { return _objectId; }
    void setObjectId(const std::string& objectId) { _objectId = objectId; }
    // The run's player (borrowed), or null.
    UserData* getUserData() const { return _userData; }
    // Holds `userData` (retained) and drops the previous one.
    void setUserData(UserData* userData);

    // The JSON members, in their fixed order.
    static const FieldCodec::Table<UserWorldData>& fields();

private:
    UserWorldData() = default;

    int32_t _level = 0;
    int32_t _time = 180;
    int32_t _score = 0;
    int32_t _rating = 0;
    int32_t _version = -1;
    std::string _worldDataJson;
    std::string _objectId;
    UserData* _userData = nullptr;
};
