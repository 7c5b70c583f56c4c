/*
 * Keeps a recorded run as five lists of stamps, steps through each with its own cursor, and
 * converts the run to and from JSON text. Writing flattens each list into one array of plain
 * values. Reading takes the parser's events as they come, gathers values until they make up a
 * whole stamp and appends it to the run through the same add methods that recording uses. Because
 * those methods append, the run is cleared before a parse, and again if the parse fails half way.
 */
#include "protocol/StampData.h"

#include <rapidjson/encodedstream.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "engine/base/Values.h"
#include "engine/io/JsonLimits.h"
#include "protocol/JsonSupport.h"

namespace {

template <typename T>
const T* at(const std::vector<T>& list, size_t cursor) {
    return cursor < list.size() ? &list[cursor] : nullptr;
}

// The cursor stops at the list's size, so further calls keep returning null. With two stamps the
// first call gives the second stamp and the next gives null. A stamp appended after that becomes
// the current one.
template <typename T>
const T* stepTo(const std::vector<T>& list, size_t& cursor) {
    if (cursor < list.size()) ++cursor;
    return at(list, cursor);
}

// A number narrowed as JsonSupport::toFloat narrows a JSON number.
float narrowed(double number) {
    // The hex bound lies halfway between FLT_MAX and 2^128. Below it a number rounds to FLT_MAX,
    // from it on to infinity. The range is tested first because C++ does not define a cast from
    // far outside the float range.
    if (number > FLT_MAX) return number < 0x1.ffffffp127 ? FLT_MAX : INFINITY;
    if (number < -FLT_MAX) return number > -0x1.ffffffp127 ? -FLT_MAX : -INFINITY;
    return static_cast<float>(number);
}

// A number truncated and clamped as JsonSupport::toInt does.
int32_t truncated(double number) {
    // Clamped before the cast, which is undefined for a double outside the 32-bit range. In range,
    // -2.9 becomes -2 and 3000000000 becomes INT32_MAX.
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

// Reads a run's text in one pass of RapidJSON's reader (no document), exactly as a document of it would be
// read: only the first member of a name counts, a member of the wrong kind is skipped, every element of a
// list is one value (a number; anything else reads as 0, false or an empty name), only whole groups of a
// list make stamps, and a text that does not parse, or nests deeper than the engine's cap, reads as nothing.
class RunReader : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, RunReader> {
public:
    // The members read; each is read from its first occurrence only.
    enum Member { None, Version, States, Ropes, Forces, Lengths, Stars, Config, kMembers };

    explicit RunReader(StampData& run) : _run(run) {}

    // After the parse: whether the text had a "version" member, and the version it gave.
    bool hasVersion = false;
    int32_t version = 1;

    bool Null() { return scalar(Kind::Null, 0.0); }
    // False shares a kind with nested containers, since the flags only ask whether an element is
    // the literal true.
    bool Bool(bool b) { return scalar(b ? Kind::True : Kind::Other, 0.0); }
    // Whether the text's root was an object.
    bool root() const { return _root; }
    bool Int(int i) { return scalar(Kind::Number, i); }
    bool Uint(unsigned u) { return scalar(Kind::Number, u); }
    bool Int64(int64_t i) { return scalar(Kind::Number, static_cast<double>(i)); }
    bool Uint64(uint64_t u) { return scalar(Kind::Number, static_cast<double>(u)); }
    bool Double(double d) { return scalar(Kind::Number, d); }
    bool String(const char* text, rapidjson::SizeType length, bool) {
        // Only the third element of a star stamp is a name. It must be stored before scalar()
        // runs, because that call completes the group and uses it. It is copied because the
        // parser's text lasts only for this callback.
        if (_depth == 2 && _member == Stars && _count == 2) _name.assign(text, length);
        return scalar(Kind::String, 0.0);
    }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // Depth 1 is directly inside the root object; names in deeper objects must not change the
        // current member.
        if (_depth != 1) return true;
        const std::string_view key(text, length);
        _member = key == "version"            ? Version
                  : key == "stateStamps"      ? States
                  : key == "ropeStamps"       ? Ropes
                  : key == "forceStamps"      ? Forces
                  : key == "ropeLengthStamps" ? Lengths
                  : key == "starStamps"       ? Stars
                  : key == "configStamp"      ? Config
                                              : None;
        // A name counts as seen whatever its value turns out to be, so a "stateStamps" holding a
        // number still hides a later one holding a list.
        if (_seen[_member]) _member = None;
        _seen[_member] = true;
        return true;
    }
    bool StartObject() { return open(false); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(true); }
    bool EndArray(rapidjson::SizeType) { return close(); }

private:
    enum class Kind { Number, True, String, Null, Other };
    static constexpr size_t kMaxGroup = 6;

    // A value at the root's level gives a member; one inside a member's list is the next element.
    bool scalar(Kind kind, double number) {
        // At depth 0 the root itself is a scalar and is ignored. Below depth 2 the value belongs
        // to a container that open() has already counted as one element.
        if (_depth == 1) {
            if (_member == Version) {
                hasVersion = true;
                // A version that is not a number is no known version; null keeps the default.
                if (kind == Kind::Number)
                    version = truncated(number);
                else if (kind != Kind::Null)
                    version = -1;
            }
        } else if (_depth == 2 && _member != None) {
            element(kind, number);
        }
        return true;
    }

    // Buffers one element and, when the group is full, emits the stamp and starts over. With 13
    // numbers in "stateStamps" the first 12 make two stamps; the last waits in the buffer until
    // the next container value resets the count.
    void element(Kind kind, double number) {
        _kinds[_count] = kind;
        _numbers[_count] = kind == Kind::Number ? number : 0.0;
        if (++_count == groupSize()) {
            group();
            _count = 0;
            _name.clear();
        }
    }

    // Values per stamp. Each number must agree with what group() reads and with what toJsonText
    // writes for that list, and none may exceed kMaxGroup, the size of the buffers.
    size_t groupSize() const {
        switch (_member) {
            case States:
                return 6;
            case Ropes:
                return 5;
            case Forces:
            case Stars:
            case Config:
                return 3;
            case Lengths:
                return 2;
            default:
                return kMaxGroup;
        }
    }

    float f(size_t i) const { return narrowed(_numbers[i]); }
    // Takes two neighbouring values, so v(3) reads numbers 3 and 4.
    b2Vec2 v(size_t i) const { return b2Vec2(f(i), f(i + 1)); }

    void group() {
        switch (_member) {
            case States:
                // The six values are time, position x and y, velocity x and y, then angular
                // velocity.
                _run.addStateStamp(f(0), v(1), v(3), f(5));
                break;
            case Ropes:
                _run.addRopeStamp(f(0), v(1), v(3));
                break;
            case Forces:
                _run.addForceStamp(f(0), v(1));
                break;
            case Lengths:
                _run.addRopeLengthStamp(f(0), f(1));
                break;
            case Stars:
                // The type is not checked against the named values: a 7 is stored as 7 and written
                // back as 7. An element that is not a number gives 0, which is Created.
                _run.addStarStamp(f(0),
                                  static_cast<StampData::StarStamp::Type>(
                                      _kinds[1] == Kind::Number ? truncated(_numbers[1]) : 0),
                                  _kinds[2] == Kind::String ? _name : std::string());
                break;
            case Config:
                // Each whole group overwrites the flags, so in a list of six the last three count.
                // A list shorter than three leaves them false, as clear() set them.
                _run.addConfigStamp(_kinds[0] == Kind::True, _kinds[1] == Kind::True,
                                    _kinds[2] == Kind::True);
                break;
            default:
                break;
        }
    }

    bool open(bool array) {
        // Returning false makes the parser stop with an error, so too deep a text ends as an empty
        // run.
        if (++_depth > engine::kMaxJsonDepth) return false;
        if (_depth == 1) {
            _root = !array;
        } else if (_depth == 2) {
            // A member's value: only a list member's array is read, element by element.
            if (_member == Version) {
                // An array or object is no version number. This holds even though its contents are
                // then skipped.
                hasVersion = true;
                version = -1;
            }
            if (!array || _member == Version) _member = None;
            // Drops what an incomplete group of an earlier list left behind, so it cannot shift
            // the values of this one.
            _count = 0;
            _name.clear();
        } else if (_depth == 3 && _member != None) {
            // A container inside a list is one element of the wrong kind.
            element(Kind::Other, 0.0);
        }
        // False for a root array, which ends the parse at once. Inside a root object this is true,
        // so nested containers go on.
        return _root;
    }

    bool close() {
        --_depth;
        // Back at the root's level the member's value is finished; the next key selects a new one.
        if (_depth == 1) _member = None;
        return true;
    }

    StampData& _run;
    // Containers now open: 1 inside the root, 2 inside a member's value.
    size_t _depth = 0;
    bool _root = false;
    Member _member = None;
    bool _seen[kMembers] = {};
    // The group being gathered: kind and number of each element, with _count elements filled so
    // far.
    Kind _kinds[kMaxGroup] = {};
    double _numbers[kMaxGroup] = {};
    size_t _count = 0;
    std::string _name;
};

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// An empty list is left out, key included, and reads back as empty. `write` adds a stamp's values
// straight to the one array, without an array per stamp, so two force stamps give six numbers.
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

// Like the other add methods, this neither checks nor sorts times; the cursors follow the order of
// the calls.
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
    // Copying from itself must not reach clear(), which would empty the source first. Only the
    // cursors go back to 0.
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

// Only x changes sign, so a release keeps the origin y that marks it. A second call restores the
// motion but not the star names, which still end in "B"; setStarSide sets those.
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
        // "star3A" becomes "star3B", and an empty name becomes "B".
        if (!s.name.empty()) s.name.pop_back();
        s.name += 'B';
    }
}

void StampData::setStarSide(char side) {
    for (StarStamp& s : _stars) {
        // Empty names stay empty here, and back() needs at least one character.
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
    // The order of values in each of these writers is the format: group() picks them out by
    // position.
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
        // The length is passed along, so a zero byte inside a name is written too.
        writer.String(s.name.data(), static_cast<rapidjson::SizeType>(s.name.size()));
    });
    // Written even when all three flags are false, unlike an empty list.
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
    clear();
    RunReader read(*this);
    rapidjson::Reader reader;
    rapidjson::MemoryStream bytes(text.data(), text.size());
    // As a document's parse reads it (a leading byte order mark is skipped).
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
    const bool parsed = !reader.Parse<JsonSupport::kParseFlags>(stream, read).IsError();
    // The root check catches texts such as 5 or "abc", which parse without error but are not
    // objects.
    if (!parsed || !read.root()) {
        // Stamps read before the error are already in the run and must go. clear() also sets the
        // version to 1, so -1 has to be assigned after it.
        clear();
        _version = -1;
        return false;
    }
    // A version of 2.7 gives 2, null gives 1, and a string or a missing member gives -1.
    _version = read.hasVersion ? read.version : -1;
    return true;
}

engine::String* StampData::toJsonString() const {
    return engine::String::create(toJsonText());
}

void StampData::fromJsonString(const engine::String* text) {
    fromJsonText(text ? std::string_view(text->getString()) : std::string_view());
}
