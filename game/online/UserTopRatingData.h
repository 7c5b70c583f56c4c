#pragma once

#include <rapidjson/fwd.h>

#include <cstdint>
#include <string>

#include "engine/base/Ref.h"

namespace engine {
class String;
}
class UserData;

// One leaderboard row: a player's place on a level with the run it was earned by. Main thread only.
class UserTopRatingData : public engine::Ref {
public:
    // The top rows a leaderboard answer holds; the asking player's own row may follow them as one more.
    static constexpr int32_t kBoardRows = 50;

    // A new row (time 180, the rest zero or empty), autoreleased.
    static UserTopRatingData* create();
    ~UserTopRatingData() override;

    int32_t getLevel() const { return _level; }
    void setLevel(int32_t level) { _level = level; }
    int32_t getTime() const { return _time; }
    void setTime(int32_t time) { _time = time; }
    int32_t getRating() const { return _rating; }
    void setRating(int32_t rating) { _rating = rating; }
    int32_t getPlace() const { return _place; }
    void setPlace(int32_t place) { _place = place; }
    int32_t getLastPlace() const { return _lastPlace; }
    void setLastPlace(int32_t lastPlace) { _lastPlace = lastPlace; }
    const std::string& getWorldDataId() const { return _worldDataId; }
    void setWorldDataId(const std::string& id) { _worldDataId = id; }
    // The row's player (borrowed), or null.
    UserData* getUserData() const { return _userData; }
    // Holds `userData` (retained) and drops the previous one.
    void setUserData(UserData* userData);

    // Sets `value` to the row's JSON object (members in their fixed order).
    void toJsonValue(rapidjson::Value& value,
                     rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const;
    // Applies every member that is present and not null; the rest stays.
    void fromJsonObj(const rapidjson::Value& value);
    // The compact JSON text, autoreleased.
    engine::String* toJsonString() const;
    std::string toJsonText() const;
    // Parses `text` and applies it; text that does not parse changes nothing.
    // Returns whether `text` was a JSON object.
    bool fromJsonString(const std::string& text);

private:
    UserTopRatingData() = default;

    int32_t _level = 0;
    int32_t _time = 180;
    int32_t _rating = 0;
    int32_t _place = 0;
    int32_t _lastPlace = 0;
    std::string _worldDataId;
    UserData* _userData = nullptr;
};
