#include "protocol/StampData.h"

#include "engine/base/Values.h"
#include "protocol/JsonSupport.h"

namespace {

template <typename T>
const T* at(const std::vector<T>& list, size_t cursor) {
    return cursor < list.size() ? &list[cursor] : nullptr;
}

template <typename T>
const T* stepTo(const std::vector<T>& list, size_t& cursor) {
    if (cursor < list.size()) ++cursor;
    return at(list, cursor);
}

// Calls `read(group)` for every complete group of `size` elements of the array member `key`.
template <typename Read>
void forEachGroup(const rapidjson::Value& root, const char* key, size_t size, Read read) {
    const rapidjson::Value* array = JsonSupport::member(root, key);
    if (!array || !array->IsArray()) return;
    const auto* items = array->Begin();
    const size_t count = array->Size();
    for (size_t i = 0; i + size <= count; i += size) read(items + i);
}

b2Vec2 vec(const rapidjson::Value* v) {
    return b2Vec2(JsonSupport::toFloat(v[0]), JsonSupport::toFloat(v[1]));
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

template <typename T, typename Write>
void writeList(Writer& writer, const char* key, const std::vector<T>& list, Write write) {
    if (list.empty()) return;
    writer.Key(key);
    writer.StartArray();
    for (const T& stamp : list) write(stamp);
    writer.EndArray();
}

}  // namespace

StampData* StampData::create() {
    auto* run = new StampData();
    run->autorelease();
    return run;
}

void StampData::addStateStamp(float time, b2Vec2 position, b2Vec2 velocity, float angularVelocity) {
    _states.push_back({time, position, velocity, angularVelocity});
}

void StampData::addRopeStamp(float time, b2Vec2 origin, b2Vec2 target) {
    _ropes.push_back({time, origin, target});
}

void StampData::addForceStamp(float time, b2Vec2 force) {
    _forces.push_back({time, force});
}

void StampData::addRopeLengthStamp(float time, float length) {
    _ropeLengths.push_back({time, length});
}

void StampData::addStarStamp(float time, StarStamp::Type type, const std::string& name) {
    _stars.push_back({time, type, name});
}

void StampData::addConfigStamp(bool magnet, bool funnel, bool catapult) {
    _config = {magnet, funnel, catapult};
}

const StampData::StateStamp* StampData::getCurrentStateStamp() const {
    return at(_states, _stateCursor);
}
const StampData::StateStamp* StampData::getNextStateStamp() {
    return stepTo(_states, _stateCursor);
}
const StampData::RopeStamp* StampData::getCurrentRopeStamp() const {
    return at(_ropes, _ropeCursor);
}
const StampData::RopeStamp* StampData::nextRopeStamp() {
    return stepTo(_ropes, _ropeCursor);
}
const StampData::ForceStamp* StampData::getCurrentForceStamp() const {
    return at(_forces, _forceCursor);
}
const StampData::ForceStamp* StampData::nextForceStamp() {
    return stepTo(_forces, _forceCursor);
}
const StampData::RopeLengthStamp* StampData::getCurrentRopeLengthStamp() const {
    return at(_ropeLengths, _ropeLengthCursor);
}
const StampData::RopeLengthStamp* StampData::nextRopeLengthStamp() {
    return stepTo(_ropeLengths, _ropeLengthCursor);
}
const StampData::StarStamp* StampData::getCurrentStarStamp() const {
    return at(_stars, _starCursor);
}
const StampData::StarStamp* StampData::nextStarStamp() {
    return stepTo(_stars, _starCursor);
}

void StampData::reset() {
    _stateCursor = _ropeCursor = _forceCursor = _ropeLengthCursor = _starCursor = 0;
}

void StampData::clear() {
    reset();
    _version = 1;
    _states.clear();
    _ropes.clear();
    _forces.clear();
    _ropeLengths.clear();
    _stars.clear();
    _config = ConfigStamp();
}

void StampData::copyFrom(const StampData& other) {
    if (&other == this) return reset();
    clear();
    _version = other._version;
    _config = other._config;
    _states = other._states;
    _ropes = other._ropes;
    _forces = other._forces;
    _ropeLengths = other._ropeLengths;
    _stars = other._stars;
}

void StampData::invert() {
    for (StateStamp& s : _states) {
        s.position.x = -s.position.x;
        s.velocity.x = -s.velocity.x;
        s.angularVelocity = -s.angularVelocity;
    }
    for (ForceStamp& s : _forces) s.force.x = -s.force.x;
    for (RopeStamp& s : _ropes) {
        s.origin.x = -s.origin.x;
        s.target.x = -s.target.x;
    }
    for (StarStamp& s : _stars) {
        if (!s.name.empty()) s.name.pop_back();
        s.name += 'B';
    }
}

void StampData::setStarSide(char side) {
    for (StarStamp& s : _stars) {
        if (s.name.empty()) continue;
        s.name.back() = side;
    }
}

std::string StampData::toJsonText() const {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    auto number = [&writer](float value) { JsonSupport::writeFloat(writer, value); };
    writer.StartObject();
    writer.Key("version");
    writer.Int(_version);
    writeList(writer, "stateStamps", _states, [&](const StateStamp& s) {
        number(s.time);
        number(s.position.x);
        number(s.position.y);
        number(s.velocity.x);
        number(s.velocity.y);
        number(s.angularVelocity);
    });
    writeList(writer, "ropeStamps", _ropes, [&](const RopeStamp& s) {
        number(s.time);
        number(s.origin.x);
        number(s.origin.y);
        number(s.target.x);
        number(s.target.y);
    });
    writeList(writer, "forceStamps", _forces, [&](const ForceStamp& s) {
        number(s.time);
        number(s.force.x);
        number(s.force.y);
    });
    writeList(writer, "ropeLengthStamps", _ropeLengths, [&](const RopeLengthStamp& s) {
        number(s.time);
        number(s.length);
    });
    writeList(writer, "starStamps", _stars, [&](const StarStamp& s) {
        number(s.time);
        writer.Int(s.type);
        writer.String(s.name.data(), static_cast<rapidjson::SizeType>(s.name.size()));
    });
    writer.Key("configStamp");
    writer.StartArray();
    writer.Bool(_config.magnet);
    writer.Bool(_config.funnel);
    writer.Bool(_config.catapult);
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool StampData::fromJsonText(std::string_view text) {
    using JsonSupport::toFloat;
    clear();
    rapidjson::Document document;
    if (!JsonSupport::parse(document, text)) document.SetNull();

    const rapidjson::Value* version = JsonSupport::member(document, "version");
    if (!version) {
        _version = -1;
    } else if (!version->IsNull()) {
        // A version that is not a number is no known version.
        _version = JsonSupport::toInt(*version, -1);
    }

    forEachGroup(document, "stateStamps", 6, [this](const rapidjson::Value* v) {
        _states.push_back({toFloat(v[0]), vec(v + 1), vec(v + 3), toFloat(v[5])});
    });
    forEachGroup(document, "ropeStamps", 5, [this](const rapidjson::Value* v) {
        _ropes.push_back({toFloat(v[0]), vec(v + 1), vec(v + 3)});
    });
    forEachGroup(document, "forceStamps", 3, [this](const rapidjson::Value* v) {
        _forces.push_back({toFloat(v[0]), vec(v + 1)});
    });
    forEachGroup(document, "ropeLengthStamps", 2, [this](const rapidjson::Value* v) {
        _ropeLengths.push_back({toFloat(v[0]), toFloat(v[1])});
    });
    forEachGroup(document, "starStamps", 3, [this](const rapidjson::Value* v) {
        std::string name;
        if (v[2].IsString()) name.assign(v[2].GetString(), v[2].GetStringLength());
        _stars.push_back(
            {toFloat(v[0]), static_cast<StarStamp::Type>(JsonSupport::toInt(v[1])), std::move(name)});
    });
    forEachGroup(document, "configStamp", 3, [this](const rapidjson::Value* v) {
        _config = {v[0].IsTrue(), v[1].IsTrue(), v[2].IsTrue()};
    });
    return document.IsObject();
}

engine::String* StampData::toJsonString() const {
    return engine::String::create(toJsonText());
}

void StampData::fromJsonString(const engine::String* text) {
    fromJsonText(text ? std::string_view(text->getString()) : std::string_view());
}
