/*
 * Decides whether a recorded run can have led to the score and time claimed for it. The claim and
 * the form of the stamps are tested first; the stamps then become one list of hero-side events
 * sorted by step. Check plays that list against a fresh LevelSimulation, advancing the world,
 * applying the step's events in a fixed order and comparing the hero with the recorded states.
 * After each comparison it goes on from the recorded state. The first fault becomes the reason for
 * refusal, and a replay without one must still arrive at the claimed score and time.
 */
#include "game/verify/RunVerifier.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/physics/SceneDescription.h"
#include "engine/physics/SceneParser.h"
#include "game/verify/LevelSimulation.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"

namespace {

// The stamp worker's clock: each step of 1/60 s adds this many microseconds.
constexpr long long kStepMicros = 16667;
// The rope's reach, its length limits and the auto rope's resting length; the push's largest force
// (a unit swipe along the motion); the catapult's forces (plain and boosted).
constexpr float kReach = 2.0f;
constexpr float kMinRope = 0.7f;
constexpr float kMaxRope = 2.0f;
constexpr float kAutoRope = 1.3f;
constexpr float kRopeRate = 1.0f;  // metres per second a held length key changes the rope by
constexpr float kStep = 1.0f / 60.0f;
constexpr float kMaxPush = 0.2f;
const b2Vec2 kCatapult(0.0f, 1.0f);
const b2Vec2 kBoostedCatapult(1.0f, 20.0f);
constexpr int32_t kFullTimeMs = 180000;
constexpr int kWinningScore = 3;
// A finished run goes on being recorded until the clock check after its end (once a second).
constexpr float kClosingLag = 1.5f;

std::string format(const char* pattern, double a, double b = 0.0) {
    char text[160];
    // Longer text is cut at 159 characters, and a pattern with one placeholder ignores `b`.
    std::snprintf(text, sizeof text, pattern, a, b);
    return text;
}

// A stamp of any kind, on the hero's side, at its step.
struct Event {
    enum Kind { Grab, Score, Create, Rope, Release, Length, Force, State } kind = State;
    long step = 0;
    b2Vec2 a{0.0f, 0.0f};  // state position, rope origin, force
    b2Vec2 b{0.0f, 0.0f};  // state velocity, rope target
    float value = 0.0f;    // angular velocity, rope length
    std::string name;
};

b2Vec2 unmirror(const b2Vec2& v) {
    // Reflects about the vertical axis; applied twice it gives the input back, apart from the sign
    // of a zero.
    return b2Vec2(-v.x, v.y);
}

// The hero-side name of a star the run names for the other side.
std::string heroSide(const std::string& name) {
    if (name.empty()) return name;
    // Replaces the last character only: "star_2_B" becomes "star_2_A", the form in which the
    // simulation lists its stars.
    return name.substr(0, name.size() - 1) + "A";
}

bool finite(const b2Vec2& v) {
    return std::isfinite(v.x) && std::isfinite(v.y);
}

float percentile(std::vector<float> values, double share) {
    if (values.empty()) return 0.0f;
    // Nearest rank, counted from 0: for 150 values at 0.99, 148.5 rounds up to 149 and k is 148.
    // The values are taken as a copy because nth_element reorders them.
    const size_t k = std::min(values.size() - 1, static_cast<size_t>(std::ceil(share * values.size())) - 1);
    std::nth_element(values.begin(), values.begin() + static_cast<long>(k), values.end());
    return values[k];
}

class Check {
public:
    Check(LevelSimulation& sim, const VerifierLimits& limits, const StampData::ConfigStamp& config)
        : _sim(sim), _limits(limits), _config(config) {
        // The funnel is set before the first step, since a gate touch is noted only while it is
        // enabled.
        _sim.setFunnel(config.funnel);
    }

    // Plays `events` (in step order); the first fault, or empty.
    std::string play(const std::vector<Event>& events, RunVerdict& verdict) {
        size_t next = 0;
        // The loop runs one step past the last event: a grab stamped with step 120 is handled
        // after world step 121.
        const long last = events.empty() ? 0 : events.back().step;
        _allowance = 1;  // the first star is offered at the start
        for (long n = 0; n <= last + 1 && _fault.empty(); ++n) {
            if (n > 0) _sim.step();
            // Grabs happen in the world's step, stamped with the clock before it.
            size_t k = next;
            for (; k < events.size() && events[k].step == n - 1 && events[k].kind == Event::Grab; ++k)
                grab(events[k], n);
            // The rest of step n in the order the hero's frame makes them.
            size_t end = k;
            while (end < events.size() && events[end].step == n) ++end;
            // Grabs of this step's clock belong to the next step.
            size_t grabsFrom = end;
            for (size_t i = k; i < end; ++i) {
                if (events[i].kind == Event::Grab) {
                    grabsFrom = i;
                    break;
                }
            }
            frame(events, k, grabsFrom, n, verdict);
            // The next round starts at this step's grabs. This relies on eventsOf putting grabs
            // last within a step; any other event behind them would hold up the index for good.
            next = grabsFrom;
        }
        verdict.score = _score;
        verdict.timeMs = _finishMs;
        return _fault;
    }

private:
    void fail(const std::string& why) {
        // Only the first fault is kept. The rest of the frame still runs, and play stops before
        // the next step.
        if (_fault.empty()) _fault = why;
    }

    void grab(const Event& e, long n) {
        const int index = _sim.starIndex(e.name);
        if (index < 0) return fail("a grab of a star the level does not offer the hero");
        // _active is the star now on offer, or -1 between a grab and the next offer, so one offer
        // allows one grab.
        if (index != _active) return fail("a grab of a star that is not on offer");
        if (_sim.carriesStar()) return fail("a grab while a star is carried");
        const float distance = _sim.distanceToStar(index, _config.magnet);
        if (distance > _limits.reachSlack)
            return fail(format("a star grabbed %.2f m out of its reach at %.3f s", distance,
                               RunVerifier::stepTime(n - 1)));
        _sim.setCarriesStar(true);
        _active = -1;
    }

    void frame(const std::vector<Event>& events, size_t from, size_t to, long n, RunVerdict& verdict) {
        bool shot = false;
        // Releases that dropped no rope of the simulation's: a portal entry or the funnel's capture.
        int spareReleases = 0;
        // The numbers are labels and the list gives the order: points, ropes, lengths, pushes,
        // offers, states. Offers follow points and resets because both can raise the allowance
        // they draw on. States come last because they overwrite the simulated motion.
        for (int pass : {0, 2, 3, 4, 1, 5}) {
            for (size_t i = from; i < to; ++i) {
                const Event& e = events[i];
                switch (pass) {
                    case 0:
                        if (e.kind == Event::Score) score(n);
                        break;
                    case 1:
                        // Offered after the frame: on a point, or when a reset loses the carried star.
                        if (e.kind == Event::Create) create(e);
                        break;
                    case 2:
                        if (e.kind == Event::Rope) {
                            rope(e, n, verdict);
                            shot = true;
                        } else if (e.kind == Event::Release) {
                            // Must be asked before the rope is released, since afterwards every
                            // release would look spare.
                            if (!_sim.hasRope()) ++spareReleases;
                            _sim.releaseRope();
                        }
                        break;
                    case 3:
                        if (e.kind == Event::Length) length(e, n);
                        break;
                    case 4:
                        if (e.kind == Event::Force) force(e);
                        break;
                    default:
                        break;
                }
            }
            if (pass == 4) {
                // Not holding a rope: the portal and the funnel have their way.
                if (!shot && (!_sim.hasRope() || _sim.inPortal())) _sim.letGo(spareReleases);
                // Read first, because checkBounds clears the star when it resets the hero.
                const bool carried = _sim.carriesStar();
                // checkBounds stands on the left so that it runs in each frame, with or without a
                // star; a star lost to the reset earns a new offer.
                if (_sim.checkBounds() && carried) ++_allowance;
            }
            if (pass == 5) {
                for (size_t i = from; i < to; ++i) {
                    if (events[i].kind == Event::State) state(events[i], verdict);
                }
            }
        }
    }

    void score(long n) {
        // The star is tested before the distance, so one grab can give at most one point.
        if (!_sim.carriesStar()) return fail("a point scored without a star");
        const float distance = _sim.distanceToScore();
        if (distance > _limits.reachSlack)
            return fail(format("a point scored %.2f m outside the finish ring at %.3f s", distance,
                               RunVerifier::stepTime(n)));
        _sim.setCarriesStar(false);
        ++_score;
        // The time comes from the step and not from the claim: a third point at step 5700 gives
        // 95001 ms.
        if (_score == kWinningScore) _finishMs = static_cast<int32_t>(std::lround(RunVerifier::stepTime(n) * 1000.0));
        // The winning point earns no further star.
        if (_score < kWinningScore) ++_allowance;
    }

    void create(const Event& e) {
        const int index = _sim.starIndex(e.name);
        if (index < 0) return fail("a star offered that the level does not have");
        if (_allowance <= 0) return fail("a star offered out of turn");
        // _offered outlives the grab, unlike _active, so a repeat is noticed even after the star
        // was taken. A level with a single star has to repeat it.
        if (index == _offered && _sim.starCount() > 1) return fail("the same star offered twice running");
        --_allowance;
        _active = _offered = index;
    }

    void rope(const Event& e, long n, RunVerdict& verdict) {
        b2Vec2 anchor;
        // Without a matching anchor the distance is above 0 and the test ends there, so `anchor`
        // is not read unset. A target that is not a number ends the same way.
        if (_sim.nearestAnchor(e.b, &anchor) > 0.0f || !(anchor == e.b))
            return fail(format("a rope shot at %.3f s to a point that is no anchor", RunVerifier::stepTime(n)));
        if (n > 0) deviation(b2Distance(_sim.position(), e.a), verdict, n);
        // Reach is measured from the simulated hero and not from the recorded origin.
        const float reach = b2Distance(_sim.position(), e.b);
        if (reach > kReach + _limits.reachSlack)
            return fail(format("a rope shot %.2f m beyond its reach at %.3f s", reach - kReach,
                               RunVerifier::stepTime(n)));
        _sim.shootRope(e.b);
        // The new rope starts the count of steps that length allows for a change.
        _lastLengthStep = n;
    }

    void length(const Event& e, long n) {
        // Infinite and undefined lengths are refused here, as eventsOf lets them through. The
        // margin of 0.0001 m absorbs float rounding at the limits.
        if (!std::isfinite(e.value) || e.value < kMinRope - 1e-4f || e.value > kMaxRope + 1e-4f)
            return fail("a rope length outside the rope's limits");
        // A length recorded while the simulation holds no rope changes nothing, but it must still
        // lie within the limits.
        if (!_sim.hasRope()) return;
        const float current = _sim.ropeLength();
        // Counts steps since the last change or shot, at least 1 so that a change in the same step
        // has some room.
        const float steps = static_cast<float>(std::max<long>(1, n - _lastLengthStep));
        // A rope shorter than a resting length may jump up to it at once: from 0.9 to 1.3, or from
        // 0.5 to 0.7. Only those exact values qualify.
        const bool settles = (e.value == kAutoRope && current < kAutoRope) ||
                             (e.value == kMinRope && current < kMinRope);
        // Six steps allow a change of 0.1 m, plus the margin for rounding.
        if (!settles && std::fabs(e.value - current) > steps * kStep * kRopeRate + 1e-4f)
            return fail(format("the rope's length changed faster than a player can at %.3f s",
                               RunVerifier::stepTime(n)));
        _sim.setRopeLength(e.value);
        _lastLengthStep = n;
    }

    void force(const Event& e) {
        const float size = e.a.Length();
        // The small factor leaves room for rounding, so pushes up to 0.2002 count as swipes.
        if (size <= kMaxPush * 1.001f) {
            _sim.push(e.a);
            return;
        }
        // Catapult forces are compared exactly. Mirroring turns an x of 0 into -0, which still
        // compares equal.
        const bool catapult = e.a == kCatapult || (_config.catapult && e.a == kBoostedCatapult);
        if (!catapult) return fail("a push stronger than a swipe can give");
        // The contact flag or a small enough distance will do, since the simulated hero may be
        // slightly off the recorded one.
        if (_sim.hasRope() || (!_sim.onCatapult() && _sim.distanceToCatapult() > _limits.reachSlack))
            return fail("a catapult's push away from the catapult");
        _sim.push(e.a);
    }

    void state(const Event& e, RunVerdict& verdict) {
        // Compared before setState below, so each deviation covers only the drift since the last
        // recorded state.
        deviation(b2Distance(_sim.position(), e.a), verdict, e.step);
        const float speed = b2Distance(_sim.velocity(), e.b);
        verdict.maxSpeedDeviation = std::max(verdict.maxSpeedDeviation, speed);
        if (speed > _limits.maxSpeedDeviation)
            fail(format("the hero's speed is %.2f m/s off its simulation at %.3f s", speed,
                        RunVerifier::stepTime(e.step)));
        // Going on from the recorded state keeps small differences from adding up over the run.
        _sim.setState(e.a, e.b, e.value);
    }

    void deviation(float distance, RunVerdict& verdict, long n) {
        verdict.deviations.push_back(distance);
        // Written as a negation so that a distance that is not a number is refused too.
        if (!(distance <= _limits.maxDeviation))
            fail(format("the hero is %.2f m from its simulation at %.3f s", distance, RunVerifier::stepTime(n)));
    }

    LevelSimulation& _sim;
    const VerifierLimits& _limits;
    StampData::ConfigStamp _config;
    std::string _fault;
    int _allowance = 0;
    int _active = -1;
    int _offered = -1;
    int _score = 0;
    int32_t _finishMs = kFullTimeMs;
    long _lastLengthStep = -1;
};

// The run's stamps as hero-side events in step order; empty with `error` set when a stamp is off the
// match clock or not a number.
std::vector<Event> eventsOf(const StampData& run, std::string& error) {
    std::vector<Event> events;
    auto at = [&](float time, Event::Kind kind) -> Event* {
        const long step = RunVerifier::stepOf(time);
        if (step < 0) {
            if (error.empty()) error = format("a stamp at %.4f s, between the steps of the match clock", time);
            return nullptr;
        }
        Event event;
        event.kind = kind;
        event.step = step;
        events.push_back(std::move(event));
        // The pointer holds only until the next event is added, so callers fill the event in at
        // once.
        return &events.back();
    };
    for (const auto& s : run.getStateStamps()) {
        if (!finite(s.position) || !finite(s.velocity) || !std::isfinite(s.angularVelocity)) {
            error = "a state stamp that is not a number";
            break;
        }
        if (Event* e = at(s.time, Event::State)) {
            e->a = unmirror(s.position);
            e->b = unmirror(s.velocity);
            // A mirrored body turns the other way, hence the changed sign.
            e->value = -s.angularVelocity;
        }
    }
    for (const auto& s : run.getRopeStamps()) {
        // Shots and releases share one list and one pass of the frame, so their recorded order
        // within a step is kept.
        if (Event* e = at(s.time, s.isRelease() ? Event::Release : Event::Rope)) {
            e->a = unmirror(s.origin);
            e->b = unmirror(s.target);
        }
    }
    for (const auto& s : run.getForceStamps()) {
        if (!finite(s.force)) {
            error = "a push that is not a number";
            break;
        }
        if (Event* e = at(s.time, Event::Force)) e->a = unmirror(s.force);
    }
    // Lengths are not tested for being finite here; Check::length refuses such values.
    for (const auto& s : run.getRopeLengthStamps()) {
        if (Event* e = at(s.time, Event::Length)) e->value = s.length;
    }
    for (const auto& s : run.getStarStamps()) {
        const Event::Kind kind = s.type == StampData::StarStamp::Grabbed  ? Event::Grab
                                 : s.type == StampData::StarStamp::Scored ? Event::Score
                                                                          : Event::Create;
        // The choice above turns every other type into Create, so types out of range are refused
        // before that kind is used.
        if (s.type < StampData::StarStamp::Created || s.type > StampData::StarStamp::Scored) {
            error = "a star stamp of no known kind";
            break;
        }
        if (Event* e = at(s.time, kind)) e->name = heroSide(s.name);
    }
    // Events gathered before a fault are dropped, so a caller never gets part of a run.
    if (!error.empty()) return {};
    // Within a step every kind keeps its recorded order; grabs go last (they belong to the next step).
    std::stable_sort(events.begin(), events.end(), [](const Event& x, const Event& y) {
        if (x.step != y.step) return x.step < y.step;
        // False sorts before true, which places grabs behind the other kinds.
        return (x.kind == Event::Grab) < (y.kind == Event::Grab);
    });
    return events;
}

// The run's state stamps cover it from start to end, with no long gap.
std::string coverage(const StampData& run, float end, float maxGap) {
    const auto& states = run.getStateStamps();
    if (states.empty()) return "a run without state stamps";
    // Starting at 0 makes the wait for the first stamp count as a gap. With a maxGap of 1, stamps
    // at 0.5 and 1.8 s are refused for the 1.3 s between them.
    float previous = 0.0f;
    for (const auto& s : states) {
        if (s.time - previous > maxGap) return format("no state stamp for %.2f s from %.3f s", s.time - previous, previous);
        previous = s.time;
    }
    if (end - previous > maxGap) return format("the run stops %.2f s before its end", end - previous);
    return {};
}

}  // namespace

RunClaim RunClaim::ofRun(const StampData& run, int32_t level) {
    RunClaim claim;
    claim.level = level;
    // The full match time stands unless a third point is found.
    claim.timeMs = 180000;
    for (const auto& star : run.getStarStamps()) {
        // Points after the third are ignored, so the time stays that of the third.
        if (star.type != StampData::StarStamp::Scored || claim.score == 3) continue;
        if (++claim.score == 3) claim.timeMs = static_cast<int32_t>(std::lround(star.time * 1000.0));
    }
    return claim;
}

RunVerifier::RunVerifier(std::map<int32_t, std::string> sceneTexts, VerifierLimits limits) : _limits(limits) {
    for (auto& [level, text] : sceneTexts) {
        auto description = std::make_shared<engine::SceneDescription>();
        std::string error;
        // A level whose text does not parse is kept only as its error; verify then refuses it as
        // unknown.
        if (engine::SceneParser::parse(text, *description, error))
            _scenes[level] = std::move(description);
        else
            _sceneErrors[level] = error;
    }
}

RunVerifier::~RunVerifier() = default;
RunVerifier::RunVerifier(RunVerifier&&) noexcept = default;
RunVerifier& RunVerifier::operator=(RunVerifier&&) noexcept = default;

std::map<int32_t, std::string> RunVerifier::readScenes(const std::string& directory, std::string& error) {
    std::map<int32_t, std::string> scenes;
    for (const LevelEntry& level : LevelManifest::shipped().levels()) {
        const std::string path = directory + "/" + level.scene;
        std::ifstream file(path, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        if (!file || text.str().empty()) {
            // Reading goes on after a failure, so the result holds the readable levels and `error`
            // names the last one that failed.
            error = path + ": cannot read";
            continue;
        }
        scenes[level.id] = text.str();
    }
    return scenes;
}

bool RunVerifier::hasLevel(int32_t level) const {
    return _scenes.count(level) > 0;
}

std::vector<int32_t> RunVerifier::levels() const {
    std::vector<int32_t> levels;
    for (const auto& entry : _scenes) levels.push_back(entry.first);
    return levels;
}

float RunVerifier::stepTime(long n) {
    // Whole microseconds are cut to whole milliseconds before the conversion: steps 1, 2 and 3
    // give 0.016, 0.033 and 0.050 s. Adding up floats would drift from this.
    const long long micros = static_cast<long long>(n) * kStepMicros;
    return static_cast<float>(micros / 1000) * 0.001f;
}

long RunVerifier::stepOf(float time) {
    // The negated test also catches a time that is not a number, and the upper limit keeps the
    // rounding below within range.
    if (!(time >= 0.0f) || time > 1e6f) return -1;
    // The guess can be one off because stepTime cuts to milliseconds, so its neighbours are tried
    // as well.
    const long guess = std::lround(static_cast<double>(time) * 1e6 / kStepMicros);
    for (long n = std::max(0L, guess - 1); n <= guess + 1; ++n) {
        // Equality is exact: 0.033 is step 2, while 0.02 lies between steps 1 and 2 and gives -1.
        if (stepTime(n) == time) return n;
    }
    return -1;
}

RunVerdict RunVerifier::verifyText(const std::string& runJson, const RunClaim& claim) const {
    StampData* run = StampData::create();
    // The run is held while it is read and given back below on both outcomes; the verdict is a
    // value of its own.
    run->retain();
    RunVerdict verdict;
    if (!run->fromJsonText(runJson) || run->getVersion() != 1)
        verdict.reason = "not a recorded run";
    else
        verdict = verify(*run, claim);
    run->release();
    return verdict;
}

RunVerdict RunVerifier::verify(const StampData& run, const RunClaim& claim) const {
    RunVerdict verdict;
    // Gives back a copy of the verdict as it stands, so a refusal after the replay still carries
    // the measured deviations.
    auto refuse = [&verdict](std::string why) {
        verdict.accepted = false;
        verdict.reason = std::move(why);
        return verdict;
    };
    auto scene = _scenes.find(claim.level);
    if (scene == _scenes.end()) return refuse("no such level");
    if (claim.score < 0 || claim.score > kWinningScore) return refuse("score out of range");
    if (claim.timeMs < 0 || claim.timeMs > kFullTimeMs) return refuse("time outside the match clock");
    // A match the opponent ended must be short of three points. Otherwise three points go with a
    // time below 180000 and fewer with exactly 180000: 3 at 95000 passes, 2 at 95000 does not.
    if (claim.endedByOpponent ? claim.score >= kWinningScore
                              : (claim.score < kWinningScore) != (claim.timeMs == kFullTimeMs))
        return refuse("the score and the time do not make a finished match");

    std::string error;
    const std::vector<Event> events = eventsOf(run, error);
    if (!error.empty()) return refuse(error);
    const float end = static_cast<float>(claim.timeMs) * 0.001f;
    // Coverage comes after eventsOf, which has already refused times off the clock, including any
    // that are not numbers.
    error = coverage(run, end, _limits.maxStampGap);
    if (!error.empty()) return refuse(error);
    // The last event in the sorted list has the highest step. For a run that ends at 95 s, stamps
    // up to 96.5 s are accepted.
    if (!events.empty() && stepTime(events.back().step) > end + kClosingLag)
        return refuse("stamps after the run's end");

    // Each check builds a world of its own, so nothing carries over from one run to the next.
    std::unique_ptr<LevelSimulation> sim = LevelSimulation::create(*scene->second, &error);
    if (!sim) return refuse(error);
    Check check(*sim, _limits, run.getConfigStamp());
    error = check.play(events, verdict);
    // Worked out before the fault is looked at, so that a refused run reports its deviations too.
    verdict.maxDeviation = verdict.deviations.empty()
                               ? 0.0f
                               : *std::max_element(verdict.deviations.begin(), verdict.deviations.end());
    verdict.p99Deviation = percentile(verdict.deviations, 0.99);
    if (!error.empty()) return refuse(error);
    if (verdict.score != claim.score) return refuse("the score is not the simulation's");
    // One millisecond is allowed for rounding: a simulated 95001 matches a claimed 95002 but not
    // 95003.
    if (claim.score == kWinningScore && std::abs(verdict.timeMs - claim.timeMs) > 1)
        return refuse("the time is not the simulation's");
    // Without a third point the replay has no finishing time of its own, so the claimed one,
    // already checked, is reported.
    if (claim.score < kWinningScore) verdict.timeMs = claim.timeMs;
    verdict.accepted = true;
    return verdict;
}
