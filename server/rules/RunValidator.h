#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "protocol/LevelManifest.h"

class RunVerifier;
class StampData;
class UserWorldData;

// Where a racer of a level can be: the level's extent (from its scene's "levelWidth" and "levelHeight")
// with the margin a racer may overshoot before it is reset.
struct LevelBounds {
    float minX = 0.0f;
    float maxX = 0.0f;
    float minY = 0.0f;
    float maxY = 0.0f;
    // The longest rope that fits in the level.
    float maxRopeLength = 0.0f;

    // The bounds of a level `width` by `height` metres (origin at the bottom centre).
    static LevelBounds ofLevel(float width, float height);
    bool contains(float x, float y) const { return x >= minX && x <= maxX && y >= minY && y <= maxY; }
};

// What a stored run may be.
struct RunLimits {
    // The recorded run's JSON text.
    size_t maxWorldBytes = 512 * 1024;
    // Stamps in any one list (a 3-minute match samples ten times a second).
    size_t maxStampsPerList = 8192;
    // The last level of the level manifest.
    int32_t maxLevel = LevelManifest::shipped().levelCount() - 1;
    // The match clock: 180 s, plus the second the clock check may lag behind.
    int32_t maxTimeMs = 182000;
    // The time a match that nobody finished reports.
    int32_t fullTimeMs = 180000;
    // How long a run goes on being recorded after its finish time, until the clock check closes it.
    float closingLagSeconds = 1.5f;
    // The least time in which a point can be scored (from the start or from the point before).
    float minSecondsPerPoint = 0.75f;
    // The largest push the input can give, per component.
    float maxForce = 100.0f;
    // Characters of a star name.
    size_t maxStarName = 64;
    // The levels the server ships, with their bounds; when set, runs on any other level are refused.
    std::map<int32_t, LevelBounds> levels;
    // Re-simulates every run in its level (shared, any thread). pendula-server never runs without one;
    // without it (tests of the protocol alone) runs stand on the checks above.
    std::shared_ptr<const RunVerifier> verifier;
    // A 1102 needs the ticket of its 1101 (the opponent handed out for that level) and may arrive no
    // sooner after it than the run's own length less this slack, milliseconds. pendula-server always
    // asks for it; below 0 (tests of the protocol alone) runs need no ticket.
    int32_t matchSlackMs = -1;
    // How far a run the opponent ended may claim another end than the opponent's third point.
    int32_t opponentEndSlackMs = 250;
};

// Checks a run sent with "1102" before it is stored: the result fields, the run's structure, its times
// (within the match clock, covered by the run's time, no faster than points can be scored), its positions
// (within the level), and a score that matches its scoring stamps. Whoever owns the records' thread.
class RunValidator {
public:
    explicit RunValidator(RunLimits limits = {}) : _limits(std::move(limits)) {}

    // The bounds of the scene of every level of the manifest up to maxLevel found in `directory`; `error`
    // names a scene that exists but does not load.
    static std::map<int32_t, LevelBounds> loadLevels(const std::string& directory, int32_t maxLevel,
                                                     std::string& error);
    // The re-simulation of the levels of the manifest whose scenes are in `directory`; null when none is.
    static std::shared_ptr<const RunVerifier> loadVerifier(const std::string& directory, std::string& error);

    // Empty when the run may be stored, otherwise why not (for the log; holds no client data). When `parsed`
    // is given and the run may be stored, it receives the run as read for the checks (autoreleased), so
    // that the re-simulation need not read the text again; `readable` says whether the whole text read.
    std::string check(const UserWorldData& world, StampData** parsed = nullptr, bool* readable = nullptr) const;
    // The same for a bare run text, given its level, claimed score and time.
    std::string checkRun(const std::string& worldJson, int32_t level, int32_t score, int32_t timeMs,
                         StampData** parsed = nullptr, bool* readable = nullptr) const;
    // The same for a run whose text `world` holds and that was read already (`run`, that text as
    // StampData::fromJsonText reads it).
    std::string check(const UserWorldData& world, const StampData& run) const;

    const RunLimits& limits() const { return _limits; }

private:
    // The checks of the result fields and of the text itself; `bounds` receives the level's, if any.
    std::string checkClaim(const std::string& worldJson, int32_t level, int32_t score, int32_t timeMs,
                           const LevelBounds** bounds) const;
    // The checks of the run as read.
    std::string checkStamps(const StampData& run, const LevelBounds* bounds, int32_t score, int32_t timeMs) const;

    RunLimits _limits;
};
