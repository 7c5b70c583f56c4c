// Re-simulating runs: every honest run is accepted, every forgery made from one is refused, on every level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "game/util/Utils.h"
#include "engine/base/Ref.h"
#include "game/verify/RunVerifier.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
#include "tests/PoolDrain.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps compressed run files byte for byte. A file that cannot be opened gives an
// empty string.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A run's text: plain JSON or a local run file (zlib).
std::string runText(const std::string& bytes) {
    // The first byte tells the two forms apart: a zlib stream's first byte has 8 in its low four
    // bits, while '{' is 0x7B.
    if (!bytes.empty() && bytes[0] == '{') return bytes;
    return Utils::decompress_string(bytes.data(), bytes.size());
}

// The level travels beside the JSON because RunClaim::ofRun has to be told it; the source only
// names the run in failure messages.
struct HonestRun {
    std::string source;
    int level;
    std::string json;
};

StampData* parse(const std::string& json) {
    StampData* run = StampData::create();
    run->fromJsonText(json);
    return run;
}

// A run's stamps, to be edited, and built back into a run.
struct Editable {
    // These are copies, so a forgery can change them freely while the recorded run stays as it was
    // for comparison.
    std::vector<StampData::StateStamp> states;
    std::vector<StampData::RopeStamp> ropes;
    std::vector<StampData::ForceStamp> forces;
    std::vector<StampData::RopeLengthStamp> lengths;
    std::vector<StampData::StarStamp> stars;
    StampData::ConfigStamp config;

    explicit Editable(const StampData& run)
        : states(run.getStateStamps()),
          ropes(run.getRopeStamps()),
          forces(run.getForceStamps()),
          lengths(run.getRopeLengthStamps()),
          stars(run.getStarStamps()),
          config(run.getConfigStamp()) {}

    // Stamps are added in list order without sorting, so a forgery that moves times past one
    // another has to sort its list itself. An unchanged Editable must build back to the same JSON,
    // as the forgery test compares the two texts to see whether anything was forged.
    StampData* build() const {
        StampData* run = StampData::create();
        for (const auto& s : states) run->addStateStamp(s.time, s.position, s.velocity, s.angularVelocity);
        for (const auto& s : ropes) run->addRopeStamp(s.time, s.origin, s.target);
        for (const auto& s : forces) run->addForceStamp(s.time, s.force);
        for (const auto& s : lengths) run->addRopeLengthStamp(s.time, s.length);
        for (const auto& s : stars) run->addStarStamp(s.time, s.type, s.name);
        run->addConfigStamp(config.magnet, config.funnel, config.catapult);
        return run;
    }
    // The run's length is the time of its last state stamp, which relies on the states being in
    // time order.
    float duration() const { return states.empty() ? 0.0f : states.back().time; }
};

// The nearest time on the match clock: forgeries keep to it, so the physics has to catch them.
float onClock(float time) {
    // Rounds to the nearest sixtieth, never below step 0, and lets the verifier name that step's
    // time. For example 0.12 s gives 7.2, so step 7, whose stamp time is 0.116 s.
    const long n = std::max(0L, std::lround(time * 60.0f));
    return RunVerifier::stepTime(n);
}

// Holds the verifier, the shipped level ids and the honest runs, gathered once for the whole suite
// because recording them starts an external tool many times. The tests share these statics, so
// they only read them and work on parsed copies.
class Runs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string error;
        // A level whose scene is not there shows up in the first test, which asks hasLevel for
        // every shipped level.
        verifier_ = new RunVerifier(RunVerifier::readScenes(PENDULA_PACKAGE_DIR, error));
        // Every level the game ships, with its seed runs.
        for (const LevelEntry& level : LevelManifest::shipped().levels()) {
            // Every shipped level is listed, with or without seeds; the list then decides which
            // levels are recorded below and which ones the tests demand runs for.
            levels_.push_back(level.id);
            for (const LevelSeed& seed : level.seeds) {
                honest_.push_back({"seed " + seed.file, level.id,
                                   runText(readFile(fs::path(PENDULA_SEED_DIR) / seed.file))});
            }
        }
        // Runs recorded in a window under load.
        if (fs::exists(PENDULA_RUN_DIR)) {
            for (const auto& entry : fs::directory_iterator(PENDULA_RUN_DIR)) {
                const std::string name = entry.path().filename().string();
                int level = -1;
                // The level comes from the file name: "level7_a.json" gives 7. Names that do not
                // begin with "level" and a number are skipped.
                if (std::sscanf(name.c_str(), "level%d_", &level) != 1) continue;
                honest_.push_back({"window " + name, level, runText(readFile(entry.path()))});
            }
        }
        // The autopilot and the player model, with every boost.
        char pattern[] = "/tmp/pendula-verify-XXXXXX";
        // mkdtemp writes the final name into its argument, which is why the pattern is a writable
        // array and not a string literal.
        const std::string dir = mkdtemp(pattern);
        const std::vector<std::pair<std::string, std::string>> players = {
            {"autopilot", "--autopilot --seed 1"},
            {"autopilot, every boost", "--autopilot --seed 2 --magnet --funnel --catapult"},
            {"player model, funnel", "--autopilot --human --seed 3 --funnel"},
            {"player model, magnet and catapult", "--autopilot --human --seed 4 --magnet --catapult"},
        };
        for (int level : levels_) {
            for (const auto& [what, args] : players) {
                // Every recording goes to this same file, so it is read back before the next
                // command overwrites it.
                const std::string file = dir + "/run.json";
                const std::string command = std::string("'") + PENDULA_TOOL + "' level play --level " +
                                            std::to_string(level) + " --fast --quiet --plain --record '" +
                                            file + "' " + args + " >/dev/null 2>&1";
                // A failed recording is left out before the file is read; otherwise the previous
                // player's run could be taken for this one. The first test's minimum of four runs
                // per level notices when too few remain.
                if (std::system(command.c_str()) != 0) continue;
                honest_.push_back({what, level, readFile(file)});
            }
        }
        fs::remove_all(dir);
    }
    static void TearDownTestSuite() {
        // The verifier is owned here through a raw pointer and lives until the last test of the
        // suite is done.
        delete verifier_;
        verifier_ = nullptr;
    }

    static RunVerifier* verifier_;
    static std::vector<int> levels_;
    static std::vector<HonestRun> honest_;
};
RunVerifier* Runs::verifier_ = nullptr;
std::vector<int> Runs::levels_;
std::vector<HonestRun> Runs::honest_;

// Each run is checked against the claim derived from its own stamps, so nothing but the simulation
// can object. More than 40 deviations have to stand behind a verdict, so that an acceptance which
// compared next to nothing fails as well.
TEST_F(Runs, EveryHonestRunIsAcceptedOnEveryLevel) {
    ASSERT_FALSE(levels_.empty());
    for (int level : levels_) EXPECT_TRUE(verifier_->hasLevel(level)) << "no scene of level " << level;
    std::map<int, std::vector<std::string>> sources;
    for (const HonestRun& honest : honest_) {
        StampData* run = parse(honest.json);
        const RunVerdict verdict = verifier_->verify(*run, RunClaim::ofRun(*run, honest.level));
        EXPECT_TRUE(verdict.accepted) << "level " << honest.level << ", " << honest.source << ": " << verdict.reason;
        EXPECT_GT(verdict.deviations.size(), 40u) << honest.source;
        sources[honest.level].push_back(honest.source);
    }
    for (int level : levels_) {
        // The recorded kinds at least; seeds and window runs where the package has them.
        EXPECT_GE(sources[level].size(), 4u) << "level " << level << " has too few honest runs";
    }
}

// One kind of forgery: what it does to an honest run (mirrored, as sent) and its claim.
struct Forgery {
    std::string name;
    // A piece of the refusal's reason that says the forgery was seen for what it is ("" for any).
    std::string reason;
    // Changes the stamps and the claim in place. A forgery that moves what the claim states
    // adjusts the claim too, so the run is not refused merely because the two disagree.
    std::function<void(Editable&, RunClaim&)> forge;
};

// Applies the change to each stamp at or after `start`; 0 reaches the whole run. A stamp's time is
// tested once, before its own change, so the change may rewrite the time.
template <typename List, typename Change>
void from(List& list, float start, Change change) {
    for (auto& stamp : list) {
        if (stamp.time >= start) change(stamp);
    }
}

// Built on the first call and kept, so the reference stays valid. The entries hold no state
// between runs; everything they need comes from the Editable and the claim they are given.
const std::vector<Forgery>& forgeries() {
    static const std::vector<Forgery> kinds = {
        {"every time scaled by 0.6", "",
         [](Editable& run, RunClaim& claim) {
             // A stamp at 0.116 s goes to 0.0696 s, which is step 4 at 0.066 s. Neighbouring
             // stamps can land on the same step, but their order holds, so no sorting is needed.
             auto scale = [](auto& stamp) { stamp.time = onClock(stamp.time * 0.6f); };
             from(run.states, 0.0f, scale);
             from(run.ropes, 0.0f, scale);
             from(run.forces, 0.0f, scale);
             from(run.lengths, 0.0f, scale);
             from(run.stars, 0.0f, scale);
             // The factor turns milliseconds into seconds and scales by 0.6 in one go: a win at
             // 60000 ms is claimed at 36000 ms. With fewer than three points the claimed time
             // stays.
             if (claim.score == 3) claim.timeMs = static_cast<int32_t>(std::lround(onClock(claim.timeMs * 0.0006f) * 1000.0));
         }},
        {"the hero moved 2.5 m from a quarter of the way on", "from its simulation",
         [](Editable& run, RunClaim&) {
             // The rope origins move along with the hero, so the forged stamps still agree with
             // each other, while the targets stay on their real anchors. Only the simulation can
             // then expose the jump, which is what the expected reason asks for.
             const float quarter = onClock(run.duration() / 4.0f);
             from(run.states, quarter, [](auto& s) { s.position.x += 2.5f; });
             from(run.ropes, quarter, [](auto& s) {
                 if (!s.isRelease()) s.origin.x += 2.5f;
             });
         }},
        {"a straight glide without gravity or ropes from a quarter on", "",
         [](Editable& run, RunClaim&) {
             const float quarter = onClock(run.duration() / 4.0f);
             auto& states = run.states;
             auto first = std::find_if(states.begin(), states.end(), [&](const auto& s) { return s.time >= quarter; });
             if (first == states.end()) return;
             // Has to be a copy: the loop starts at this very stamp and overwrites its fields
             // while later stamps still need the original position and velocity.
             const auto start = *first;
             for (auto it = first; it != states.end(); ++it) {
                 it->position = start.position + (it->time - start.time) * start.velocity;
                 it->velocity = start.velocity;
             }
             // Despite its direction, the erase keeps what lies before the quarter: ropes, pushes
             // and length changes from there on go, so no stamp is left that could explain a turn
             // in the path.
             auto before = [quarter](auto& list) {
                 list.erase(std::remove_if(list.begin(), list.end(), [quarter](const auto& s) { return s.time >= quarter; }),
                            list.end());
             };
             before(run.ropes);
             before(run.forces);
             before(run.lengths);
         }},
        {"stars grabbed 1.5 s early", "",
         [](Editable& run, RunClaim&) {
             for (auto& s : run.stars) {
                 // The time is held at 0 before it is put on the clock, so a star grabbed at 1 s
                 // moves to the start and not to a negative time.
                 if (s.type == StampData::StarStamp::Grabbed) s.time = onClock(std::max(0.0f, s.time - 1.5f));
             }
             // A grab moved from 10 s to 8.5 s now belongs before a point scored at 9 s. The
             // stable sort restores time order and keeps stamps of equal time as they were.
             std::stable_sort(run.stars.begin(), run.stars.end(),
                              [](const auto& a, const auto& b) { return a.time < b.time; });
         }},
        {"points scored 1 s early", "",
         [](Editable& run, RunClaim& claim) {
             for (auto& s : run.stars) {
                 if (s.type == StampData::StarStamp::Scored) s.time = onClock(std::max(0.0f, s.time - 1.0f));
             }
             std::stable_sort(run.stars.begin(), run.stars.end(),
                              [](const auto& a, const auto& b) { return a.time < b.time; });
             // The claimed time of a won run moves by the same second, so that the claim goes on
             // matching the shifted third point.
             if (claim.score == 3) claim.timeMs -= 1000;
         }},
        {"ropes shot at empty air", "no anchor",
         [](Editable& run, RunClaim&) {
             for (auto& s : run.ropes) {
                 // The shift is about 0.72 long. Releases are left alone, since only a shot needs
                 // something to hold on to.
                 if (!s.isRelease()) s.target += b2Vec2(0.6f, 0.4f);
             }
         }},
        {"velocities tripled", "",
         [](Editable& run, RunClaim&) {
             // The positions stay, so the stamped speeds no longer fit the path between them.
             for (auto& s : run.states) s.velocity *= 3.0f;
         }},
        {"pushes ten times a swipe's", "",
         [](Editable& run, RunClaim&) {
             for (auto& s : run.forces) s.force *= 10.0f;
         }},
        {"a point more than the run scored", "",
         [](Editable& run, RunClaim& claim) {
             if (claim.score == 3) {
                 // The third point claimed where the second was scored.
                 for (const auto& s : run.stars) {
                     if (s.type == StampData::StarStamp::Scored) claim.timeMs = static_cast<int32_t>(std::lround(s.time * 1000.0));
                 }
                 auto& stars = run.stars;
                 // The search runs backwards to the last Scored stamp; base() points one past it,
                 // so base() - 1 is the stamp itself. It needs at least one such stamp. With it
                 // gone, the stars show fewer points than the three claimed.
                 stars.erase(std::find_if(stars.rbegin(), stars.rend(), [](const auto& s) {
                                 return s.type == StampData::StarStamp::Scored;
                             }).base() - 1);
                 claim.score = 3;
             } else {
                 // Only the claim changes here, so the JSON stays the same and the test has to
                 // compare the score to notice the forgery. A claim of 2 becomes 3 and needs a
                 // finishing time; 0 and 1 keep the time they had.
                 claim.score += 1;
                 if (claim.score == 3) claim.timeMs = 90000;
             }
         }},
        {"a second of state stamps left out", "state stamp",
         [](Editable& run, RunClaim&) {
             auto& states = run.states;
             const float middle = run.duration() / 2.0f;
             // Both bounds are exclusive: a 40 s run loses the states after 20 s and before 21 s,
             // while the other kinds of stamps in that second stay.
             states.erase(std::remove_if(states.begin(), states.end(),
                                         [middle](const auto& s) { return s.time > middle && s.time < middle + 1.0f; }),
                          states.end());
         }},
        {"a stamp between the steps of the clock", "between the steps",
         [](Editable& run, RunClaim&) { run.states[run.states.size() / 2].time += 0.004f; }},
    };
    return kinds;
}

// Every kind of forgery, from every honest run of every level (one test: the honest runs are recorded once).
TEST_F(Runs, EveryKindOfForgeryIsRefusedOnEveryLevelFromEveryHonestRun) {
    ASSERT_FALSE(honest_.empty());
    for (const Forgery& forgery : forgeries()) {
        SCOPED_TRACE(forgery.name);
        // Counts the runs really forged per level, as runs the forgery could not change are
        // skipped. Without the count, a kind that never applied to a level would pass there
        // unnoticed.
        std::map<int, int> forged;
        for (const HonestRun& honest : honest_) {
            StampData* recorded = parse(honest.json);
            RunClaim claim = RunClaim::ofRun(*recorded, honest.level);
            // Kept from before the forging, both to detect a change of the claim alone and to show
            // the honest score in the message.
            const RunClaim original = claim;
            Editable run(*recorded);
            forgery.forge(run, claim);
            StampData* forgedRun = run.build();
            // A run without what the forgery changes (no star grabbed, no point scored) is left as it was:
            // nothing was forged.
            if (forgedRun->toJsonText() == recorded->toJsonText() && claim.score == original.score &&
                claim.timeMs == original.timeMs)
                continue;
            const RunVerdict verdict = verifier_->verify(*forgedRun, claim);
            EXPECT_FALSE(verdict.accepted) << forgery.name << " from level " << honest.level << ", "
                                           << honest.source << " (claimed " << claim.score << " at "
                                           << claim.timeMs << " ms, was " << original.score << ")";
            // A refusal for some unrelated reason would hide that the intended check no longer
            // works, so the kinds with a telling reason must be refused for it.
            if (!forgery.reason.empty()) {
                EXPECT_NE(verdict.reason.find(forgery.reason), std::string::npos)
                    << forgery.name << " from " << honest.source << ": " << verdict.reason;
            }
            ++forged[honest.level];
            // Drained on each round because the loop builds runs for every pair of forgery and
            // honest run. `recorded` and `forgedRun` must not be used past this point.
            engine::AutoreleasePool::shared().drain();
        }
        for (int level : levels_) EXPECT_GT(forged[level], 0) << "level " << level;
    }
}

// What a run claims besides its stamps has to be what the simulation makes of them.
TEST_F(Runs, TheClaimIsTheSimulations) {
    // Points into honest_, which is not changed after the suite's setup, so the pointer stays
    // valid.
    const HonestRun* won = nullptr;
    for (const HonestRun& honest : honest_) {
        StampData* run = parse(honest.json);
        if (RunClaim::ofRun(*run, honest.level).score == 3) {
            won = &honest;
            break;
        }
    }
    ASSERT_NE(won, nullptr);
    StampData* run = parse(won->json);
    const RunClaim honest = RunClaim::ofRun(*run, won->level);
    struct Case {
        const char* what;
        std::function<void(RunClaim&)> change;
        bool accepted;
    };
    // Each entry alters one field of a won run's claim. The other level is the first or the last
    // of the list, whichever the run was not on; with a single shipped level the two are the same,
    // the claim stays true and acceptance is expected.
    const std::vector<Case> cases = {
        {"as it is", [](RunClaim&) {}, true},
        {"a millisecond off (the clocks' rounding)", [](RunClaim& c) { c.timeMs += 1; }, true},
        {"finished a second earlier", [](RunClaim& c) { c.timeMs -= 1000; }, false},
        {"a won race as one that ran out of time", [](RunClaim& c) { c.timeMs = 180000; }, false},
        {"two points", [](RunClaim& c) { c.score = 2; }, false},
        {"another level", [&](RunClaim& c) { c.level = c.level == levels_.front() ? levels_.back() : levels_.front(); },
         levels_.size() == 1},
        {"a level the server does not ship", [](RunClaim& c) { c.level = 99; }, false},
        {"the opponent first with three points", [](RunClaim& c) { c.endedByOpponent = true; }, false},
    };
    for (const Case& c : cases) {
        // A fresh copy for every case, so that one change never adds to another.
        RunClaim claim = honest;
        c.change(claim);
        const RunVerdict verdict = verifier_->verify(*run, claim);
        EXPECT_EQ(verdict.accepted, c.accepted) << c.what << ": " << verdict.reason;
    }
}

// A match the opponent won first: the run up to then stands with its points, at the opponent's time.
TEST_F(Runs, ARunCutShortByTheOpponentStandsUpToItsEnd) {
    // Takes the first run that fits and returns after checking it, so later runs are not looked
    // at. It needs two points and at least 20 s of play.
    for (const HonestRun& honest : honest_) {
        StampData* recorded = parse(honest.json);
        const RunClaim whole = RunClaim::ofRun(*recorded, honest.level);
        Editable edit(*recorded);
        if (whole.score < 2 || edit.duration() < 20.0f) continue;
        // Cut the run 5 s after its second point, as the level screen would when the opponent scored 3.
        float second = 0.0f;
        int points = 0;
        for (const auto& s : edit.stars) {
            // The increment comes before the comparison, so the time is stored at the second
            // Scored stamp and not replaced by a third.
            if (s.type == StampData::StarStamp::Scored && ++points == 2) second = s.time;
        }
        // With the second point at 30 s the run ends at 35 s, put on the clock like any stamp.
        const float end = onClock(second + 5.0f);
        // A run already won by then was not cut short by the opponent, so it cannot serve here.
        if (whole.score == 3 && end * 1000.0f >= whole.timeMs) continue;
        // Stamps up to half a second past the end are kept: with an end at 35 s, those up to 35.5
        // s.
        auto cut = [end](auto& list) {
            list.erase(std::remove_if(list.begin(), list.end(), [end](const auto& s) { return s.time > end + 0.5f; }),
                       list.end());
        };
        cut(edit.states);
        cut(edit.ropes);
        cut(edit.forces);
        cut(edit.lengths);
        cut(edit.stars);
        StampData* run = edit.build();
        RunClaim claim{honest.level, 2, static_cast<int32_t>(std::lround(end * 1000.0)), true};
        EXPECT_TRUE(verifier_->verify(*run, claim).accepted) << honest.source << ": " << verifier_->verify(*run, claim).reason;
        // Same stamps, same time: only the flag differs, so it alone must decide whether two
        // points at this time can stand.
        claim.endedByOpponent = false;
        EXPECT_FALSE(verifier_->verify(*run, claim).accepted) << "a cut run as a finished one: " << honest.source;
        // Ten seconds beyond the cut there are no stamps left to back the claim, so the opponent's
        // win must not excuse the gap.
        claim = RunClaim{honest.level, 2, static_cast<int32_t>(std::lround((end + 10.0f) * 1000.0)), true};
        EXPECT_FALSE(verifier_->verify(*run, claim).accepted) << "a cut run claiming a later end: " << honest.source;
        return;
    }
    // Reached when no run fits; the test then counts as skipped, not as passed.
    GTEST_SKIP() << "no honest run with two points early enough";
}

// Checks the mapping in both directions, from a stamp's time to its step and back, with -1 for a
// time that belongs to no step.
TEST(MatchClock, StampTimesMapToTheirSteps) {
    struct Case {
        float time;
        long step;
    };
    // Steps of 16667 microseconds, kept in whole milliseconds (as float milliseconds x 0.001).
    auto ms = [](int n) { return static_cast<float>(n) * 0.001f; };
    // Whole milliseconds are cut off, not rounded: step 1 is 16.667 ms and so 16, step 7 is
    // 116.669 and so 116, step 10800 is 180003.6 and so 180003. The match is exact to the float:
    // 116 x 0.001f is step 7, but the literal 0.116f is not.
    const std::vector<Case> cases = {{ms(0), 0},      {ms(16), 1},        {ms(33), 2},  {ms(116), 7},
                                     {ms(1000), 60},  {ms(180003), 10800}, {ms(17), -1}, {0.0165f, -1},
                                     {0.116f, -1},    {-ms(16), -1},       {NAN, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(RunVerifier::stepOf(c.time), c.step) << c.time;
        if (c.step >= 0) {
            // Exact equality is intended, because onClock and the verifier rely on both directions
            // giving the same float.
            EXPECT_EQ(RunVerifier::stepTime(c.step), c.time);
        }
    }
}

}  // namespace
