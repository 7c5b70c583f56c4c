/*
 * Checks whether a submitted run's claimed level, score and time are in range, and whether its
 * recorded stamps fit that claim. The work is split between checkClaim(), which looks at the claim
 * and the raw text and picks the level's bounds, and checkStamps(), which then walks the stamp
 * lists against those bounds and the claimed time. One check() overload has the text parsed
 * between the two steps; the other is given stamps already parsed. The limits come from `_limits`,
 * and an empty string means accepted, otherwise the first problem found.
 */
#include "server/rules/RunValidator.h"

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "engine/physics/RubeScene.h"
#include "protocol/StampData.h"
#include "protocol/UserWorldData.h"
#include "game/verify/RunVerifier.h"

namespace {

// How far past the level's edges a racer can be seen before the level resets it.
constexpr float kOvershoot = 4.0f;
// The finish time is read from the match clock, the scoring stamp from the worker's: they may differ by a
// sample.
constexpr float kStampSkew = 0.15f;

bool finite(const b2Vec2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// The origin of a rope stamp that releases the rope.
bool isRelease(const b2Vec2& origin) {
    // Compared exactly, as a marker and not a place: y = -1000 lies far below a level's bounds, so
    // it must be tested for before them.
    return origin.x == 0.0f && origin.y == -1000.0f;
}

// Times must lie on the match clock up to `lastTime` and never go back within one list.
template <typename Stamp, typename Extra>
std::string checkList(const std::vector<Stamp>& stamps, const char* kind, const RunLimits& limits,
                      float lastTime, Extra extra) {
    // `extra` runs only after a stamp's time has passed, so it sees finite times that never
    // decrease. Equal times are allowed: 1.0, 1.0, 2.5 passes, while 1.0, 0.9 does not.
    if (stamps.size() > limits.maxStampsPerList) return std::string("too many ") + kind;
    float last = 0.0f;
    for (const Stamp& stamp : stamps) {
        if (!std::isfinite(stamp.time) || stamp.time < 0.0f || stamp.time > lastTime) {
            return std::string(kind) + " time outside the run's time";
        }
        if (stamp.time < last) return std::string(kind) + " times go back";
        last = stamp.time;
        if (!extra(stamp)) return std::string("bad value in ") + kind;
    }
    return {};
}

}  // namespace

LevelBounds LevelBounds::ofLevel(float width, float height) {
    LevelBounds bounds;
    // x is centred on the level and y starts at its bottom edge: a 30 by 40 level gives x from -19
    // to 19, y from -4 to 44, and a rope of at most 50, the diagonal without the overshoot.
    bounds.minX = -width / 2.0f - kOvershoot;
    bounds.maxX = width / 2.0f + kOvershoot;
    bounds.minY = -kOvershoot;
    bounds.maxY = height + kOvershoot;
    bounds.maxRopeLength = std::hypot(width, height);
    return bounds;
}

std::map<int32_t, LevelBounds> RunValidator::loadLevels(const std::string& directory, int32_t maxLevel,
                                                        std::string& error) {
    std::map<int32_t, LevelBounds> levels;
    for (const LevelEntry& entry : LevelManifest::shipped().levels()) {
        const int32_t level = entry.id;
        // Stopping here relies on the manifest listing its levels in ascending id.
        if (level > maxLevel) break;
        const std::string path = directory + "/" + entry.scene;
        std::error_code ignored;
        if (!std::filesystem::exists(path, ignored)) continue;
        std::string why;
        auto scene = engine::RubeScene::fromFile(path, &why);
        const float width = scene ? scene->worldProperties().getFloat("levelWidth", 0.0f) : 0.0f;
        const float height = scene ? scene->worldProperties().getFloat("levelHeight", 0.0f) : 0.0f;
        // Written as a negation so that NaN fails too. A bad scene does not stop the loading:
        // `error` ends up with the last problem while the map still holds the good levels.
        if (!(width > 0.0f && height > 0.0f && std::isfinite(width) && std::isfinite(height))) {
            error = path + (scene ? ": no levelWidth and levelHeight" : ": " + why);
            continue;
        }
        levels[level] = LevelBounds::ofLevel(width, height);
    }
    return levels;
}

std::shared_ptr<const RunVerifier> RunValidator::loadVerifier(const std::string& directory, std::string& error) {
    std::map<int32_t, std::string> scenes = RunVerifier::readScenes(directory, error);
    if (scenes.empty()) return nullptr;
    return std::make_shared<const RunVerifier>(std::move(scenes));
}

std::string RunValidator::check(const UserWorldData& world, StampData** parsed, bool* readable) const {
    if (world.getLevel() < 0 || world.getLevel() > _limits.maxLevel) return "level out of range";
    if (world.getVersion() != 1) return "unknown run version";
    return checkRun(world.getWorldDataJson(), world.getLevel(), world.getScore(), world.getTime(), parsed,
                    readable);
}

// `run` must be the stamps read from the text in `world`, and that text must still be there, since
// checkClaim() refuses an empty one.
std::string RunValidator::check(const UserWorldData& world, const StampData& run) const {
    if (world.getLevel() < 0 || world.getLevel() > _limits.maxLevel) return "level out of range";
    if (world.getVersion() != 1) return "unknown run version";
    const LevelBounds* bounds = nullptr;
    std::string problem =
        checkClaim(world.getWorldDataJson(), world.getLevel(), world.getScore(), world.getTime(), &bounds);
    if (!problem.empty()) return problem;
    return checkStamps(run, bounds, world.getScore(), world.getTime());
}

std::string RunValidator::checkRun(const std::string& worldJson, int32_t level, int32_t score, int32_t timeMs,
                                   StampData** parsed, bool* readable) const {
    const LevelBounds* bounds = nullptr;
    if (std::string problem = checkClaim(worldJson, level, score, timeMs, &bounds); !problem.empty())
        return problem;
    // Parsed only once the claim checks have passed, as they cap the size of the text.
    StampData* run = StampData::create();
    const bool read = run->fromJsonText(worldJson);
    if (std::string problem = checkStamps(*run, bounds, score, timeMs); !problem.empty()) return problem;
    // A text that did not read completely is not refused for that alone; `readable` tells the
    // caller. Both outputs are written only on acceptance, so they keep their old values after a
    // refusal.
    if (parsed) *parsed = run;
    if (readable) *readable = read;
    return {};
}

std::string RunValidator::checkClaim(const std::string& worldJson, int32_t level, int32_t score, int32_t timeMs,
                                     const LevelBounds** bounds) const {
    if (score < 0 || score > 3) return "score out of range";
    if (timeMs < 0 || timeMs > _limits.maxTimeMs) return "time outside the match clock";
    // A match ends before the full time only when a side reaches 3 points: this one, or its opponent (the
    // run then ends at the opponent's third point; the ticket says when that was).
    if (worldJson.empty()) return "no run";
    if (worldJson.size() > _limits.maxWorldBytes) return "run too large";
    // PostgreSQL would cut the text there; the run is refused by every database alike.
    if (worldJson.find('\0') != std::string::npos) return "a NUL byte in the run";
    *bounds = nullptr;
    // An empty map turns the level lookup off and leaves the bounds null. Otherwise the pointer
    // leads into `_limits` and is valid only as long as that entry.
    if (!_limits.levels.empty()) {
        auto found = _limits.levels.find(level);
        if (found == _limits.levels.end()) return "no such level";
        *bounds = &found->second;
    }
    return {};
}

std::string RunValidator::checkStamps(const StampData& run, const LevelBounds* bounds, int32_t score,
                                      int32_t timeMs) const {
    auto inside = [bounds](const b2Vec2& v) { return finite(v) && (!bounds || bounds->contains(v.x, v.y)); };
    if (run.getVersion() != 1) return "run is not a version 1 recorded run";

    // A claim of 95,500 ms gives a finish of 95.5 s, so stamps may run to 95.5 plus the closing
    // lag. From `fullTimeMs` up, the limit comes from `maxTimeMs` instead.
    const float finish = static_cast<float>(timeMs) / 1000.0f;
    // A finished race is recorded until the clock check after its third point; a race that ran out of
    // time, until the check that finds the clock past 180 s.
    const float lastTime = timeMs < _limits.fullTimeMs ? finish + _limits.closingLagSeconds
                                                      : static_cast<float>(_limits.maxTimeMs) / 1000.0f;
    std::string problem = checkList(run.getStateStamps(), "state stamps", _limits, lastTime, [&](const auto& s) {
        return inside(s.position) && finite(s.velocity) && std::isfinite(s.angularVelocity);
    });
    if (problem.empty()) {
        problem = checkList(run.getRopeStamps(), "rope stamps", _limits, lastTime, [&](const auto& s) {
            if (isRelease(s.origin)) return finite(s.target);
            return inside(s.origin) && inside(s.target);
        });
    }
    if (problem.empty()) {
        const float maxForce = _limits.maxForce;
        problem = checkList(run.getForceStamps(), "force stamps", _limits, lastTime, [maxForce](const auto& s) {
            // Each axis is capped by itself, so a diagonal force may be longer than `maxForce`.
            return finite(s.force) && std::fabs(s.force.x) <= maxForce && std::fabs(s.force.y) <= maxForce;
        });
    }
    if (problem.empty()) {
        // Without bounds any finite length passes; isfinite() is still needed, since infinity <=
        // INFINITY holds.
        const float maxLength = bounds ? bounds->maxRopeLength : INFINITY;
        problem = checkList(run.getRopeLengthStamps(), "rope length stamps", _limits, lastTime,
                            [maxLength](const auto& s) {
                                return std::isfinite(s.length) && s.length >= 0.0f && s.length <= maxLength;
                            });
    }
    // Every point needs a star grabbed since the point before, and takes its time.
    int scored = 0;
    // The star callback updates these in time order, timing the first point from 0. With a minimum
    // of, say, 2 s, a grab at 3.0 and a score at 5.0 make a point; another score at 6.0 without a
    // new grab is counted too, but sets `tooFast`.
    bool carrying = false;
    float lastPoint = 0.0f;
    bool tooFast = false;
    if (problem.empty()) {
        const size_t maxName = _limits.maxStarName;
        const float minPoint = _limits.minSecondsPerPoint;
        problem = checkList(run.getStarStamps(), "star stamps", _limits, lastTime, [&](const auto& s) {
            if (s.type == StampData::StarStamp::Grabbed) carrying = true;
            if (s.type == StampData::StarStamp::Scored) {
                // Noted and not returned at once, so a malformed stamp or a wrong total is
                // reported ahead of it.
                if (!carrying || s.time - lastPoint < minPoint) tooFast = true;
                carrying = false;
                lastPoint = s.time;
                ++scored;
            }
            // The range test relies on Created being the lowest type and Scored the highest.
            return s.type >= StampData::StarStamp::Created && s.type <= StampData::StarStamp::Scored &&
                   !s.name.empty() && s.name.size() <= maxName;
        });
    }
    if (!problem.empty()) return problem;
    if (scored != score) return "score does not match the run's scoring stamps";
    if (tooFast) return "points scored faster than a race allows";
    // With fewer than 3 points something else ended the run, so only a score of 3 is tied to the
    // finish: for 95.5 s claimed, a last point at 95.6 passes and one at 95.7 does not.
    if (score == 3 && lastPoint > finish + kStampSkew) return "the run's time does not cover its points";
    return {};
}
