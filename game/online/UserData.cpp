/*
 * Holds a player's profile and converts it to and from JSON. Ring counts sit in an array indexed
 * by level and skin unlocks in a dictionary keyed by the skin number as text; both containers are
 * retained here and are never null. The constructor takes the set of skins from the sprite frames
 * loaded at that moment, so the atlases must be loaded before create(). Reading JSON merges into
 * the present values, so fields the text lacks survive.
 */
#include "game/online/UserData.h"

#include "engine/base/Values.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/online/JsonSupport.h"
#include "game/util/Utils.h"

namespace {

const char kSkinPrefix[] = "img/skin_";
// The size of the array counts its closing zero byte, hence the minus one: 9 characters.
const size_t kSkinPrefixLength = sizeof kSkinPrefix - 1;
const size_t kSkinSuffixLength = 4;  // ".png"

}  // namespace

UserData* UserData::create() {
    auto* profile = new UserData();
    profile->autorelease();
    return profile;
}

UserData::UserData() : _rings(engine::Array::create()), _skins(engine::Dictionary::create()) {
    _rings->retain();
    _skins->retain();
    // The array gets its full length here, because setRings and fromJsonObj only replace entries
    // and never append one.
    for (int level = 0; level < kLevelCount; ++level) _rings->addObject(engine::Integer::create(0));
    // Every skin picture in the loaded atlases is a skin of the profile; only skin 0 starts unlocked.
    const auto frames = engine::SpriteFrameCache::getInstance()->getSpriteFrameNames();
    for (const std::string& key : skinKeysFromFrames(frames))
        _skins->setObject(engine::Bool::create(Utils::strToInt(key) == 0), key);
}

UserData::~UserData() {
    _rings->release();
    _skins->release();
}

std::vector<std::string> UserData::skinKeysFromFrames(const std::vector<std::string>& frameNames) {
    std::vector<std::string> keys;
    for (const std::string& frame : frameNames) {
        if (frame.size() <= kSkinPrefixLength || frame.compare(0, kSkinPrefixLength, kSkinPrefix) != 0)
            continue;
        // For "img/skin_12.png", 15 characters, rest is 6 and the key is the 2 characters after
        // the prefix, "12". A rest of 4 or less gives an empty key.
        const size_t rest = frame.size() - kSkinPrefixLength;
        const std::string key =
            frame.substr(kSkinPrefixLength, rest > kSkinSuffixLength ? rest - kSkinSuffixLength : 0);
        // A key found in several frames is kept once, at its first place.
        bool known = false;
        for (const std::string& k : keys) known = known || k == key;
        if (!known) keys.push_back(key);
    }
    return keys;
}

void UserData::setRings(engine::Array* rings) {
    // Null is ignored so that the other methods can use the array unchecked. The new array may
    // have another length, which is why levels are checked against count() and not kLevelCount.
    if (rings) engine::assignRetained(_rings, rings);
}

int UserData::getRings(int level) const {
    if (level < 0 || size_t(level) >= _rings->count()) return 0;
    auto* count = _rings->at<engine::Integer>(size_t(level));
    return count ? count->getValue() : 0;
}

void UserData::setRings(int level, int count) {
    if (level < 0 || size_t(level) >= _rings->count()) return;
    // Removing and inserting at the same index keeps the length and the other levels' places.
    _rings->removeObjectAtIndex(size_t(level));
    _rings->insertObject(engine::Integer::create(count), size_t(level));
}

void UserData::setSkins(engine::Dictionary* skins) {
    if (skins) engine::assignRetained(_skins, skins);
}

bool UserData::getSkinUnlock(int n) const {
    auto* flag = _skins->get<engine::Bool>(Utils::intToStr(n));
    return flag && flag->getValue();
}

void UserData::setSkinUnlock(int n, bool unlocked) {
    const std::string key = Utils::intToStr(n);
    // Only a skin the dictionary already has can be changed; an unknown number is ignored, not
    // added.
    if (_skins->objectForKey(key)) _skins->setObject(engine::Bool::create(unlocked), key);
}

void UserData::toJsonValue(rapidjson::Value& value,
                           rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const {
    using JsonSupport::stringValue;
    // Drops whatever the value held before. The strings are copied into the allocator, so the
    // result may outlive the profile but not the allocator.
    value.SetObject();
    value.AddMember("age", _age, allocator);
    value.AddMember("sex", _sex, allocator);
    value.AddMember("name", stringValue(_name, allocator), allocator);
    value.AddMember("location", stringValue(_location, allocator), allocator);
    // Empty ids and an empty "updated" are left out. As reading skips absent members, such text
    // does not clear these fields in the profile that loads it.
    if (!_objectId.empty()) value.AddMember("objectId", stringValue(_objectId, allocator), allocator);
    if (!_playerId.empty()) value.AddMember("playerId", stringValue(_playerId, allocator), allocator);
    if (!_userId.empty()) value.AddMember("user_id", stringValue(_userId, allocator), allocator);
    if (!_updated.empty()) value.AddMember("updated", stringValue(_updated, allocator), allocator);
    value.AddMember("rating", _rating, allocator);
    value.AddMember("money", _money, allocator);
    value.AddMember("doubleValue", _doubleValue, allocator);
    value.AddMember("needUpdate", _needUpdate, allocator);
    value.AddMember("skin", _skin, allocator);
    if (_rings->count() > 0) {
        rapidjson::Value rings(rapidjson::kArrayType);
        // Going through getRings writes an entry that holds no Integer as 0, so later levels keep
        // their index.
        for (size_t level = 0; level < _rings->count(); ++level)
            rings.PushBack(getRings(int(level)), allocator);
        value.AddMember("rings", rings, allocator);
    }
    if (_skins->count() > 0) {
        rapidjson::Value skins(rapidjson::kObjectType);
        for (const std::string& key : _skins->allKeys()) {
            auto* flag = _skins->get<engine::Bool>(key);
            skins.AddMember(stringValue(key, allocator), rapidjson::Value(flag && flag->getValue()),
                            allocator);
        }
        value.AddMember("skins", skins, allocator);
    }
}

void UserData::fromJsonObj(const rapidjson::Value& value) {
    if (!value.IsObject()) return;
    JsonSupport::readInt(value, "age", _age);
    JsonSupport::readBool(value, "sex", _sex);
    JsonSupport::readString(value, "name", _name);
    JsonSupport::readString(value, "location", _location);
    JsonSupport::readString(value, "objectId", _objectId);
    JsonSupport::readString(value, "playerId", _playerId);
    JsonSupport::readString(value, "user_id", _userId);
    JsonSupport::readString(value, "updated", _updated);
    JsonSupport::readInt(value, "rating", _rating);
    JsonSupport::readInt(value, "money", _money);
    JsonSupport::readBool(value, "doubleValue", _doubleValue);
    JsonSupport::readBool(value, "needUpdate", _needUpdate);
    JsonSupport::readInt(value, "skin", _skin);
    if (const rapidjson::Value* rings = JsonSupport::member(value, "rings"); rings && rings->IsArray()) {
        // Stops at the shorter of the two: with 5 levels here, a text of 3 counts changes levels 0
        // to 2, and a text of 8 has its last 3 ignored. An element that is not a number is skipped
        // and its level keeps its count.
        for (rapidjson::SizeType level = 0; level < rings->Size() && level < _rings->count(); ++level) {
            const rapidjson::Value& count = (*rings)[level];
            if (count.IsNumber()) setRings(int(level), JsonSupport::toInt(count));
        }
    }
    if (const rapidjson::Value* skins = JsonSupport::member(value, "skins"); skins && skins->IsObject()) {
        for (const auto& skin : skins->GetObject()) {
            const std::string key(skin.name.GetString(), skin.name.GetStringLength());
            // Unlike setSkinUnlock, this adds keys the dictionary lacks, so skins without a loaded
            // picture are kept and written back. Anything but the literal true locks the skin;
            // skins the text does not name keep their flag.
            _skins->setObject(engine::Bool::create(skin.value.IsTrue()), key);
        }
    }
}

std::string UserData::toJsonText() const {
    rapidjson::Document document;
    // The document serves as both the value and the owner of its memory; the text is copied out
    // before it goes.
    toJsonValue(document, document.GetAllocator());
    return JsonSupport::toText(document);
}

engine::String* UserData::toJsonString() const {
    return engine::String::create(toJsonText());
}

bool UserData::fromJsonString(const std::string& text) {
    rapidjson::Document document;
    // Checked first, so text that is not a JSON object leaves the profile untouched.
    if (!JsonSupport::parse(document, text) || !document.IsObject()) return false;
    fromJsonObj(document);
    return true;
}
