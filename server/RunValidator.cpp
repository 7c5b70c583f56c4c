/*
 * Decides whether a submitted run may be stored, returning an empty string for yes and the first
 * problem found otherwise. The stored record's level and version are checked first, then the bare
 * run: claimed score, claimed time and text size before the text is parsed, so an oversized text
 * costs no parsing. The five stamp lists then go through one shared template, which checks count,
 * times and order, while a lambda per list checks its own values. A list is looked at only if the
 * ones before it passed.
 */
#include "server/RunValidator.h"

#include <cmath>

#include "game/match/StampData.h"
#include "game/online/UserWorldData.h"

namespace {

bool finite(const b2Vec2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

// Times must lie on the match clock and never go back within one list.
template <typename Stamp, typename Extra>
std::string checkList(const std::vector<Stamp>& stamps, const char* kind, const RunLimits& limits,
                      Extra extra) {
    if (stamps.size() > limits.maxStampsPerList) return std::string("too many ") + kind;
    const float maxTime = static_cast<float>(limits.maxTimeMs) / 1000.0f;
    float last = 0.0f;
    for (const Stamp& stamp : stamps) {
        // The finite test is needed because NaN compares false with everything and would slip past
        // both range tests. With the default limits the last accepted time is 182.0 seconds.
        if (!std::isfinite(stamp.time) || stamp.time < 0.0f || stamp.time > maxTime) {
            return std::string(kind) + " time outside the match clock";
        }
        // Equal times are allowed: 1.0, 1.0, 1.5 passes, while 1.0, 0.9 is refused.
        if (stamp.time < last) return std::string(kind) + " times go back";
        last = stamp.time;
        if (!extra(stamp)) return std::string("bad value in ") + kind;
    }
    return {};
}

}  // namespace

std::string RunValidator::check(const UserWorldData& world) const {
    if (world.getLevel() < 0 || world.getLevel() > _limits.maxLevel) return "level out of range";
    if (world.getVersion() != 1) return "unknown run version";
    return checkRun(world.getWorldDataJson(), world.getScore(), world.getTime());
}

std::string RunValidator::checkRun(const std::string& worldJson, int32_t score, int32_t timeMs) const {
    if (score < 0 || score > 3) return "score out of range";
    if (timeMs < 0 || timeMs > _limits.maxTimeMs) return "time outside the match clock";
    if (worldJson.empty()) return "no run";
    if (worldJson.size() > _limits.maxWorldBytes) return "run too large";

    StampData* run = StampData::create();
    run->fromJsonText(worldJson);
    if (run->getVersion() != 1) return "run is not a version 1 recorded run";

    std::string problem = checkList(run->getStateStamps(), "state stamps", _limits, [](const auto& s) {
        return finite(s.position) && finite(s.velocity) && std::isfinite(s.angularVelocity);
    });
    if (problem.empty()) {
        problem = checkList(run->getRopeStamps(), "rope stamps", _limits,
                            [](const auto& s) { return finite(s.origin) && finite(s.target); });
    }
    if (problem.empty()) {
        problem = checkList(run->getForceStamps(), "force stamps", _limits,
                            [](const auto& s) { return finite(s.force); });
    }
    if (problem.empty()) {
        problem = checkList(run->getRopeLengthStamps(), "rope length stamps", _limits,
                            [](const auto& s) { return std::isfinite(s.length) && s.length >= 0.0f; });
    }
    int scored = 0;
    if (problem.empty()) {
        const size_t maxName = _limits.maxStarName;
        problem = checkList(run->getStarStamps(), "star stamps", _limits, [&scored, maxName](const auto& s) {
            // Counting is a side effect of the check. If a stamp is refused the count may be
            // partial, but the problem is returned before it is compared.
            if (s.type == StampData::StarStamp::Scored) ++scored;
            // The range test relies on Created being the lowest and Scored the highest of the star
            // stamp types.
            return s.type >= StampData::StarStamp::Created && s.type <= StampData::StarStamp::Scored &&
                   !s.name.empty() && s.name.size() <= maxName;
        });
    }
    if (!problem.empty()) return problem;
    if (scored != score) return "score does not match the run's scoring stamps";
    return {};
}
