/*
 * Builds a player profile and maps it to and from JSON. The constructor lays out the two
 * containers: one ring count per manifest level, and one lock flag per skin key the registered
 * source returns. The source is read once per construction, so it must be set before a profile
 * that should have skins is created. After that the setters and the JSON readers both change the
 * same two containers, and the field table pairs each JSON member with the profile field or
 * container behind it.
 */
#include "protocol/UserData.h"

#include <atomic>
#include <climits>
#include <cstdlib>

#include "engine/base/Values.h"
#include "protocol/FieldCodec.h"
#include "protocol/LevelManifest.h"

namespace {

// sizeof counts the closing null, hence the minus one: the prefix length is 9. "img/skin_12.png"
// has 15 characters, which leaves 6 after the prefix and 2 after the suffix, giving the key "12".
const char kSkinPrefix[] = "img/skin_";
const size_t kSkinPrefixLength = sizeof kSkinPrefix - 1;
const size_t kSkinSuffixLength = 4;  // ".png"

// Atomic because the source may be set on one thread while a profile is built on another.
std::atomic<UserData::SkinSource> skinSource{nullptr};

// The skin number a key names (the number at its start, as the game reads numbers); -1 when none.
int skinNumber(const std::string& key) {
    const char* begin = key.c_str();
    char* end = nullptr;
    const long value = std::strtol(begin, &end, 10);
    // strtol also returns 0 when it finds no digits, and 0 would make such a key count as the
    // unlocked skin 0.
    if (end == begin) return -1;
    // Where long is wider than int, a bare cast could turn 4294967296 into 0; clamping keeps a
    // huge number from passing for skin 0.
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

}  // namespace

UserData* UserData::create() {
    // The autorelease pool takes over the reference from new, so a caller that keeps the profile
    // must retain it.
    auto* profile = new UserData();
    profile->autorelease();
    return profile;
}

UserData::UserData() : _rings(engine::Array::create()), _skins(engine::Dictionary::create()) {
    // These two references belong to the profile and are given back in the destructor.
    _rings->retain();
    _skins->retain();
    // One ring count per level of the level manifest.
    for (int level = 0; level < LevelManifest::shipped().levelCount(); ++level)
        _rings->addObject(engine::Integer::create(0));
    // Every skin the source names is a skin of the profile; only skin 0 starts unlocked.
    if (const SkinSource source = skinSource.load())
        for (const std::string& key : source())
            _skins->setObject(engine::Bool::create(skinNumber(key) == 0), key);
}

void UserData::setSkinSource(SkinSource source) {
    // Profiles that already exist keep the skins they were built with.
    skinSource.store(source);
}

UserData::~UserData() {
    _rings->release();
    _skins->release();
}

std::vector<std::string> UserData::skinKeysFromFrames(const std::vector<std::string>& frameNames) {
    std::vector<std::string> keys;
    for (const std::string& frame : frameNames) {
        // A name that is just the prefix has no key and is skipped, too.
        if (frame.size() <= kSkinPrefixLength || frame.compare(0, kSkinPrefixLength, kSkinPrefix) != 0)
            continue;
        const size_t rest = frame.size() - kSkinPrefixLength;
        // Names are expected to end in a four-character extension; the guard keeps the subtraction
        // from wrapping when fewer than four characters follow the prefix.
        const std::string key =
            frame.substr(kSkinPrefixLength, rest > kSkinSuffixLength ? rest - kSkinSuffixLength : 0);
        bool known = false;
        // Comparing with the keys kept so far leaves the first occurrence in place, so the result
        // follows the frame order.
        for (const std::string& k : keys) known = known || k == key;
        if (!known) keys.push_back(key);
    }
    return keys;
}

void UserData::setRings(engine::Array* rings) {
    // The other methods use _rings without a null test, so null must never be stored.
    if (rings) engine::assignRetained(_rings, rings);
}

int UserData::getRings(int level) const {
    if (level < 0 || size_t(level) >= _rings->count()) return 0;
    auto* count = _rings->at<engine::Integer>(size_t(level));
    return count ? count->getValue() : 0;
}

void UserData::setRings(int level, int count) {
    if (level < 0 || size_t(level) >= _rings->count()) return;
    // Removing and then inserting at the same index puts the new count in the old one's place and
    // leaves the other levels where they were. The array itself is changed, so whoever borrowed it
    // through getRings() sees the new count.
    _rings->removeObjectAtIndex(size_t(level));
    _rings->insertObject(engine::Integer::create(count), size_t(level));
}

void UserData::setSkins(engine::Dictionary* skins) {
    if (skins) engine::assignRetained(_skins, skins);
}

bool UserData::getSkinUnlock(int n) const {
    // Keys are matched as text: skin 7 is found under "7", not under "07".
    auto* flag = _skins->get<engine::Bool>(std::to_string(n));
    return flag && flag->getValue();
}

void UserData::setSkinUnlock(int n, bool unlocked) {
    const std::string key = std::to_string(n);
    // Setting an absent key would add a skin to the profile, hence the lookup first.
    if (_skins->objectForKey(key)) _skins->setObject(engine::Bool::create(unlocked), key);
}

const FieldCodec::Table<UserData>& UserData::fields() {
    using namespace FieldCodec;
    // Built on the first call and shared by all profiles afterwards.
    static const Table<UserData> table = {
        integer<UserData, &UserData::_age>("age"),
        flag<UserData, &UserData::_sex>("sex"),
        text<UserData, &UserData::_name>("name"),
        text<UserData, &UserData::_location>("location"),
        optionalText<UserData, &UserData::_objectId>("objectId"),
        optionalText<UserData, &UserData::_playerId>("playerId"),
        optionalText<UserData, &UserData::_userId>("user_id"),
        optionalText<UserData, &UserData::_updated>("updated"),
        integer<UserData, &UserData::_rating>("rating"),
        integer<UserData, &UserData::_money>("money"),
        flag<UserData, &UserData::_doubleValue>("doubleValue"),
        flag<UserData, &UserData::_needUpdate>("needUpdate"),
        integer<UserData, &UserData::_skin>("skin"),
        // One count per level; counts beyond the profile's levels are dropped.
        {"rings",
         [](const UserData& r, const char* key, rapidjson::Value& o, Allocator& a) {
             // A profile without levels writes no "rings" member at all.
             if (r._rings->count() == 0) return;
             rapidjson::Value rings(rapidjson::kArrayType);
             for (size_t level = 0; level < r._rings->count(); ++level)
                 rings.PushBack(r.getRings(int(level)), a);
             // StringRef keeps only the pointer, so the key text must outlive the JSON document.
             o.AddMember(rapidjson::StringRef(key), rings, a);
         },
         [](UserData& r, const rapidjson::Value& v) {
             if (!v.IsArray()) return;
             // Levels the array doesn't reach and entries that aren't numbers keep their counts:
             // with three levels, [5, "x", 7, 9] sets levels 0 and 2 and leaves level 1 alone.
             for (rapidjson::SizeType level = 0; level < v.Size() && level < r._rings->count(); ++level)
                 if (v[level].IsNumber()) r.setRings(int(level), JsonSupport::toInt(v[level]));
         }},
        // Skin number -> unlocked; the skins read are added to those the profile has.
        {"skins",
         [](const UserData& r, const char* key, rapidjson::Value& o, Allocator& a) {
             if (r._skins->count() == 0) return;
             rapidjson::Value skins(rapidjson::kObjectType);
             for (const std::string& skin : r._skins->allKeys()) {
                 // A missing flag is written as false.
                 auto* unlocked = r._skins->get<engine::Bool>(skin);
                 skins.AddMember(JsonSupport::stringValue(skin, a),
                                 rapidjson::Value(unlocked && unlocked->getValue()), a);
             }
             o.AddMember(rapidjson::StringRef(key), skins, a);
         },
         [](UserData& r, const rapidjson::Value& v) {
             // Only a JSON true unlocks: 1 or "true" is stored as locked. A skin the profile
             // already has takes the value read.
             if (!v.IsObject()) return;
             for (const auto& skin : v.GetObject())
                 r._skins->setObject(engine::Bool::create(skin.value.IsTrue()),
                                     std::string(skin.name.GetString(), skin.name.GetStringLength()));
         }},
    };
    return table;
}

PENDULA_JSON_RECORD(UserData);
