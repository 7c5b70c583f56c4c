#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class StampData;
namespace engine {
struct SceneDescription;
}

// What a run says it did, besides its stamps.
struct RunClaim {
    int32_t level = 0;
    // The points the run scored and the match time it ended at (milliseconds): the third point's time,
    // 180000 when the clock ran out, or the opponent's third point when the opponent won first.
    int32_t score = 0;
    int32_t timeMs = 0;
    // The opponent reached 3 first: the run ends at timeMs with fewer than 3 points.
    bool endedByOpponent = false;

    // The claim of a run on `level` that carries none: its own points, and the third one's time (180000
    // without a third).
    static RunClaim ofRun(const StampData& run, int32_t level);
};

// The outcome of a re-simulation.
struct RunVerdict {
    bool accepted = false;
    // Why the run was refused (for the operator; no client data), empty when accepted.
    std::string reason;
    // Metres between the simulated and the recorded hero at every state stamp (and rope shot), in order.
    std::vector<float> deviations;
    float maxDeviation = 0.0f;
    float p99Deviation = 0.0f;
    // The largest difference of speed at a state stamp, metres per second.
    float maxSpeedDeviation = 0.0f;
    // The points and the end time as the simulation has them.
    int32_t score = 0;
    int32_t timeMs = 0;
};

// How far an honest run may stray from its re-simulation. The figures come from honest runs of every
// kind (headless, in a loaded window, every boost, autopilot and player model, the seed runs): their worst
// deviation is far below these, while the smallest forgery moves the hero by tenths of a metre.
struct VerifierLimits {
    // At a state stamp or a rope shot, from the state the simulation reached since the previous stamp.
    float maxDeviation = 0.05f;
    float maxSpeedDeviation = 0.5f;
    // How much farther than the game allows a rope, a grab or a score may be from what it reaches.
    float reachSlack = 0.05f;
    // State stamps come every 7 steps (117 ms); a run may leave none out for longer than this.
    float maxStampGap = 0.25f;
};

// Re-simulates recorded runs in the level's own world: from each state stamp the hero's recorded rope
// shots and releases, rope lengths and pushes are applied at their steps and the world is stepped to the
// next state stamp, where the distance between the simulated and the recorded hero is the deviation (then
// the simulation takes the recorded state again, so small differences of another build never grow). Stars
// are grabbed only within reach of the star on offer, scored only inside the finish ring with a star
// carried, ropes go only to anchors of the level within reach, and the score and time are the
// simulation's. The levels are parsed once; verify() builds a fresh world for every run, so one verifier
// serves any number of threads at once.
class RunVerifier {
public:
    RunVerifier(std::map<int32_t, std::string> sceneTexts, VerifierLimits limits = {});
    ~RunVerifier();
    RunVerifier(RunVerifier&&) noexcept;
    RunVerifier& operator=(RunVerifier&&) noexcept;

    // The scene texts of the levels the game ships (the level manifest), from `directory`; `error` names
    // one that does not read.
    static std::map<int32_t, std::string> readScenes(const std::string& directory, std::string& error);

    // Verifies a run as the game sends it (mirrored for the opponent's side). Any thread.
    RunVerdict verify(const StampData& run, const RunClaim& claim) const;
    // The same for the run's JSON text.
    RunVerdict verifyText(const std::string& runJson, const RunClaim& claim) const;

    bool hasLevel(int32_t level) const;
    std::vector<int32_t> levels() const;
    const VerifierLimits& limits() const { return _limits; }

    // The match clock of step `n`, seconds (whole milliseconds, as the stamp worker keeps it).
    static float stepTime(long n);
    // The step whose match time is exactly `time`, or -1 when no step has that time.
    static long stepOf(float time);

private:
    std::map<int32_t, std::shared_ptr<const engine::SceneDescription>> _scenes;
    std::map<int32_t, std::string> _sceneErrors;
    VerifierLimits _limits;
};
