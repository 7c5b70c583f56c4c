#pragma once

#include <cstdint>
#include <string>

#include "protocol/FieldCodecFwd.h"
#include "protocol/JsonRecord.h"

class UserData;

// One leaderboard row: a player's place on a level with the run it was earned by. Main thread only.
class UserTopRatingData : public JsonRecord<UserTopRatingData> {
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

    // The JSON members, in their fixed order.
    static const FieldCodec::Table<UserTopRatingData>& fields();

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
