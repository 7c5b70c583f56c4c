#pragma once

#include <box2d/b2_math.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Ref.h"

namespace engine {
class String;
}

// One racer's recorded run: its timed samples ("stamps"), its three boost flags, a read cursor per list,
// mirroring, and its JSON text form. Nothing here locks; the stamp worker says who may call what when.
class StampData : public engine::Ref {
public:
    // The racer's motion, sampled periodically.
    struct StateStamp {
        float time;
        b2Vec2 position;
        b2Vec2 velocity;
        float angularVelocity;
    };
    // A rope shot, or a release when origin.y is exactly kReleaseY.
    struct RopeStamp {
        float time;
        b2Vec2 origin;
        b2Vec2 target;
        // True for a rope release.
        bool isRelease() const { return origin.y == kReleaseY; }
    };
    // A push applied to the racer.
    struct ForceStamp {
        float time;
        b2Vec2 force;
    };
    // A new maximum length of the rope.
    struct RopeLengthStamp {
        float time;
        float length;
    };
    // A star event; `name` is the star's node name, "0" for a score.
    struct StarStamp {
        enum Type : int32_t { Created = 0, Grabbed = 1, Scored = 2 };
        float time;
        Type type;
        std::string name;
    };
    // The boosts the racer started with.
    struct ConfigStamp {
        bool magnet = false;
        bool funnel = false;
        bool catapult = false;
    };

    // The origin y that marks a rope release.
    static constexpr float kReleaseY = -1000.0f;

    // A new empty run, version 1, autoreleased. Main thread only.
    static StampData* create();

    // Each appends one stamp at the end of its list.
    void addStateStamp(float time, b2Vec2 position, b2Vec2 velocity, float angularVelocity);
    void addRopeStamp(float time, b2Vec2 origin, b2Vec2 target);
    void addForceStamp(float time, b2Vec2 force);
    void addRopeLengthStamp(float time, float length);
    void addStarStamp(float time, StarStamp::Type type, const std::string& name);
    // Overwrites the three boost flags.
    void addConfigStamp(bool magnet, bool funnel, bool catapult);
    // The three boost flags.
    const ConfigStamp& getConfigStamp() const { return _config; }

    // Cursors: "current" is the stamp at the cursor, or null when the list is empty or the cursor has
    // passed its end; "next" advances by one, then returns "current". The stamp is borrowed from the list
    // and stays valid until the list changes.
    const StateStamp* getCurrentStateStamp() const;
    const StateStamp* getNextStateStamp();
    const RopeStamp* getCurrentRopeStamp() const;
    const RopeStamp* nextRopeStamp();
    const ForceStamp* getCurrentForceStamp() const;
    const ForceStamp* nextForceStamp();
    const RopeLengthStamp* getCurrentRopeLengthStamp() const;
    const RopeLengthStamp* nextRopeLengthStamp();
    const StarStamp* getCurrentStarStamp() const;
    const StarStamp* nextStarStamp();

    // Whole lists, in recording order.
    const std::vector<StateStamp>& getStateStamps() const { return _states; }
    const std::vector<RopeStamp>& getRopeStamps() const { return _ropes; }
    const std::vector<ForceStamp>& getForceStamps() const { return _forces; }
    const std::vector<RopeLengthStamp>& getRopeLengthStamps() const { return _ropeLengths; }
    const std::vector<StarStamp>& getStarStamps() const { return _stars; }

    // All five cursors to 0; stamps and flags stay.
    void reset();
    // Cursors to 0, version 1, every list emptied, flags false.
    void clear();
    // The format version (1 for a run made here, -1 for a text without one).
    int32_t getVersion() const { return _version; }
    // Replaces this run by a copy of `other` (version, flags, all five lists), cursors at 0.
    void copyFrom(const StampData& other);

    // Mirrors the run about x = 0 in place, for replay on the other side of the level: x of positions,
    // velocities, forces, rope origins and targets and the angular velocity change sign, and the last
    // character of every star name becomes "B".
    void invert();
    // The last character of every star name becomes `side` ('A' brings a mirrored run's stars back to the
    // recording side).
    void setStarSide(char side);

    // The compact JSON text of the run, autoreleased. Main thread only.
    engine::String* toJsonString() const;
    // Replaces the run by the one in `text`; malformed parts are skipped (a text that does not parse gives an
    // empty run with version -1). Null reads as an empty text.
    void fromJsonString(const engine::String* text);

    // The same text form as plain strings, for any thread that owns the run.
    std::string toJsonText() const;
    // Returns whether `text` was a JSON object (the run is read either way).
    bool fromJsonText(std::string_view text);

private:
    StampData() = default;

    int32_t _version = 1;
    ConfigStamp _config;
    std::vector<StateStamp> _states;
    size_t _stateCursor = 0;
    std::vector<RopeStamp> _ropes;
    size_t _ropeCursor = 0;
    std::vector<ForceStamp> _forces;
    size_t _forceCursor = 0;
    std::vector<RopeLengthStamp> _ropeLengths;
    size_t _ropeLengthCursor = 0;
    std::vector<StarStamp> _stars;
    size_t _starCursor = 0;
};
