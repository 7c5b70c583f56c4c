#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/FieldCodecFwd.h"
#include "protocol/JsonRecord.h"

namespace engine {
class Array;
class Dictionary;
class String;
}  // namespace engine

// The player profile as it travels to and from the server and as the settings file keeps it.
// Owned by one thread at a time (it holds engine containers); create() autoreleases, so main thread only.
class UserData : public JsonRecord<UserData> {
public:
    // A new default profile, autoreleased; its skins come from the skin source (none without one).
    static UserData* create();
    ~UserData() override;

    // Names the skins a new profile gets (the game: the skin pictures of its loaded atlases); null, the
    // default, gives none. Any thread.
    using SkinSource = std::vector<std::string> (*)();
    static void setSkinSource(SkinSource source);

    // The skin keys a new profile gets for these sprite frame names: every "img/skin_" + N + ".png" gives N,
    // in order, without duplicates.
    static std::vector<std::string> skinKeysFromFrames(const std::vector<std::string>& frameNames);

    int32_t getAge() const { return _age; }
    void setAge(int32_t age) { _age = age; }
    bool getSex() const { return _sex; }
    void setSex(bool sex) { _sex = sex; }
    const std::string& getName() const { return _name; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getLocation() const { return _location; }
    void setLocation(const std::string& location) { _location = location; }
    const std::string& getObjectId() const { return _objectId; }
    void setObjectId(const std::string& objectId) { _objectId = objectId; }
    const std::string& getPlayerId() const { return _playerId; }
    void setPlayerId(const std::string& playerId) { _playerId = playerId; }
    const std::string& getUser_id() const { return _userId; }
    void setUser_id(const std::string& userId) { _userId = userId; }
    const std::string& getUpdated() const { return _updated; }
    void setUpdated(const std::string& updated) { _updated = updated; }
    int32_t getRating() const { return _rating; }
    void setRating(int32_t rating) { _rating = rating; }
    int32_t getMoney() const { return _money; }
    void setMoney(int32_t money) { _money = money; }
    bool getDoubleValue() const { return _doubleValue; }
    void setDoubleValue(bool doubleValue) { _doubleValue = doubleValue; }
    bool getNeedUpdate() const { return _needUpdate; }
    void setNeedUpdate(bool needUpdate) { _needUpdate = needUpdate; }
    int32_t getSkin() const { return _skin; }
    void setSkin(int32_t skin) { _skin = skin; }

    // The ring counts, one engine integer per level (borrowed).
    engine::Array* getRings() const { return _rings; }
    // Replaces the ring array (retained); null is ignored.
    void setRings(engine::Array* rings);
    // One level's rings; 0 for a level outside the array.
    int getRings(int level) const;
    // Sets one level's rings; a level outside the array is ignored.
    void setRings(int level, int count);

    // Skin number (decimal string) -> engine boolean "unlocked" (borrowed).
    engine::Dictionary* getSkins() const { return _skins; }
    // Replaces the skins dictionary (retained); null is ignored.
    void setSkins(engine::Dictionary* skins);
    // The flag of skin `n`; false when the profile has no such skin.
    bool getSkinUnlock(int n) const;
    // Sets the flag of skin `n` only when the profile has that skin.
    void setSkinUnlock(int n, bool unlocked);

    // The JSON members, in their fixed order.
    static const FieldCodec::Table<UserData>& fields();

private:
    UserData();

    int32_t _age = 0;
    bool _sex = false;
    std::string _name = "New Player";
    std::string _location;
    std::string _objectId;
    std::string _playerId;
    std::string _userId;
    std::string _updated;
    int32_t _rating = 0;
    int32_t _money = 0;
    bool _doubleValue = false;
    bool _needUpdate = false;
    int32_t _skin = 0;
    engine::Array* _rings = nullptr;
    engine::Dictionary* _skins = nullptr;
};
