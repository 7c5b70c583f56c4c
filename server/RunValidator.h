#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class UserWorldData;

// What a stored run may be.
struct RunLimits {
    // The recorded run's JSON text.
    size_t maxWorldBytes = 512 * 1024;
    // Stamps in any one list (a 3-minute match samples ten times a second).
    size_t maxStampsPerList = 8192;
    // Levels the game can have.
    int32_t maxLevel = 99;
    // The match clock: 180 s, plus the second the clock check may lag behind.
    int32_t maxTimeMs = 182000;
    // Characters of a star name.
    size_t maxStarName = 64;
};

// Checks a run sent with "1102" before it is stored: the result fields, the run's structure, its times
// within the match clock, and a score that matches its scoring stamps. Whoever owns the records' thread.
class RunValidator {
public:
    explicit RunValidator(RunLimits limits = {}) : _limits(limits) {}

    // Empty when the run may be stored, otherwise why not (for the log; holds no client data).
    std::string check(const UserWorldData& world) const;
    // The same for a bare run text, given its claimed score and time.
    std::string checkRun(const std::string& worldJson, int32_t score, int32_t timeMs) const;

    const RunLimits& limits() const { return _limits; }

private:
    RunLimits _limits;
};
