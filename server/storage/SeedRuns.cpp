/*
 * Provides ready-made runs for levels and stores them. For each level, plant() takes the recorded
 * runs that the manifest lists and that pass the checks; if none does, make() tries the file
 * seed_<level>.json and finally generates a scripted run, so a level does not end up without a
 * seed. Score and finish time are always derived from the run's own stamps. All levels are planted
 * in one transaction, so a failure at one undoes the others too.
 */
#include "server/storage/SeedRuns.h"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
#include "protocol/ZlibText.h"
#include "server/rules/RunValidator.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

const char kSeedName[] = "Pendula";
constexpr float kPi = 3.14159265f;

// A level's scripted seed plays at the rating that opens the level.
int32_t seedRating(int32_t level) {
    return LevelManifest::shipped().openingRating(level);
}

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return {};
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The score and finish time a run claims by its own stamps: its scoring stamps, and the third one's time.
void resultOf(const std::string& json, int32_t& score, int32_t& timeMs) {
    StampData* run = StampData::create();
    run->fromJsonText(json);
    score = 0;
    // This time stands when fewer than three stars are scored.
    timeMs = 180000;
    for (const auto& star : run->getStarStamps()) {
        if (star.type != StampData::StarStamp::Scored) continue;
        // Only the third scoring stamp sets the time, truncated to whole milliseconds; a fourth
        // would raise the score but leave the time alone.
        if (++score == 3) timeMs = static_cast<int32_t>(star.time * 1000.0f);
    }
}

// Reads a recorded run (plain or zlib-compressed JSON) into `seed` when it is there and passes the server's
// checks.
bool readRun(const std::string& path, int32_t level, SeedRecord& seed) {
    std::string text = readFile(path);
    // JSON text of a run starts with a brace, so any other first byte is taken to mean compressed
    // data.
    if (!text.empty() && text[0] != '{') text = ZlibText::inflate(text.data(), text.size());
    // A missing file also reads as empty and is passed over without a log line.
    if (text.empty()) return false;
    resultOf(text, seed.score, seed.timeMs);
    // Default limits carry no level bounds and no verifier, so this checks structure, times and
    // score but does not re-simulate the run.
    const std::string problem = RunValidator().checkRun(text, level, seed.score, seed.timeMs);
    if (!problem.empty()) {
        engine::log("Seed run %s not used: %s", path.c_str(), problem.c_str());
        return false;
    }
    seed.world = text;
    return true;
}

}  // namespace

std::vector<int32_t> SeedRuns::defaultLevels() {
    std::vector<int32_t> levels;
    for (const LevelEntry& level : LevelManifest::shipped().levels()) levels.push_back(level.id);
    return levels;
}

std::string SeedRuns::scriptedRun(int32_t level) {
    StampData* run = StampData::create();
    run->addConfigStamp(false, false, false);

    // Each level swings a little differently, so that the seeds do not look alike.
    const float ropeEvery = 1.6f + 0.1f * static_cast<float>(level % 5);
    // Level 7, for example, gets a new rope every 1.8 s, a rope length of 3.75, a star period of
    // 43 s and a finish at 126 s.
    const float ropeLength = 3.0f + 0.25f * static_cast<float>(level % 4);
    const float starPeriod = 42.0f + static_cast<float>(level % 3);
    const float finish = 2.0f * starPeriod + 40.0f;

    auto anchorOf = [](int index) {
        // Anchors alternate between two columns left of the centre and climb in eight steps from
        // 2.0 to 6.2, then start again at the bottom.
        const float side = index % 2 == 0 ? -3.5f : -1.5f;
        return b2Vec2(side, 2.0f + 0.6f * static_cast<float>(index % 8));
    };
    auto swing = [&](float t, b2Vec2& position, b2Vec2& velocity, float& spin) {
        const int index = static_cast<int>(t / ropeEvery);
        const float phase = (t - static_cast<float>(index) * ropeEvery) / ropeEvery;
        const float omega = 2.0f * kPi / ropeEvery;
        // One full sine per rope, at most 0.9 rad to either side. The velocity below is the exact
        // derivative of the position, so the recorded states agree with each other.
        const float angle = 0.9f * std::sin(phase * 2.0f * kPi);
        const float angleRate = 0.9f * omega * std::cos(phase * 2.0f * kPi);
        const b2Vec2 anchor = anchorOf(index);
        position = b2Vec2(anchor.x + ropeLength * std::sin(angle), anchor.y - ropeLength * std::cos(angle));
        velocity = b2Vec2(ropeLength * std::cos(angle) * angleRate, ropeLength * std::sin(angle) * angleRate);
        spin = angleRate;
    };

    int rope = -1;
    float nextForce = 5.0f;
    for (int step = 0;; ++step) {
        // Computed from the step count rather than summed up, so rounding errors do not build up
        // over more than a thousand steps.
        const float t = 0.1f * static_cast<float>(step);
        if (t > finish) break;
        b2Vec2 position, velocity;
        float spin;
        swing(t, position, velocity, spin);
        const int index = static_cast<int>(t / ropeEvery);
        if (index != rope) {
            // The old rope is released before the next one is recorded; the first rope has none
            // before it.
            if (rope >= 0) run->addRopeStamp(t, b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
            rope = index;
            run->addRopeStamp(t, position, anchorOf(index));
            if (index % 3 == 2) run->addRopeLengthStamp(t, ropeLength);
        }
        if (t >= nextForce) {
            run->addForceStamp(t, b2Vec2(1.5f, 4.0f));
            nextForce += 5.0f;
        }
        run->addStateStamp(t, position, velocity, spin);
    }
    for (int star = 0; star < 3; ++star) {
        // Each star is scored 40 s after it appears and the period is at least 42 s, so stars do
        // not overlap. For level 7 they score at 40.1, 83.1 and 126.1 s, giving a score of 3 and a
        // time of about 126100 ms.
        const float start = 0.1f + starPeriod * static_cast<float>(star);
        const std::string name = "star_" + std::to_string(star) + "_A";
        run->addStarStamp(start, StampData::StarStamp::Created, name);
        run->addStarStamp(start + 20.0f, StampData::StarStamp::Grabbed, name);
        run->addStarStamp(start + 40.0f, StampData::StarStamp::Scored, "0");
    }
    // Recorded on the player's side; stored runs are mirrored for the opponent's side.
    run->invert();
    return run->toJsonText();
}

SeedRecord SeedRuns::make(int32_t level, const std::string& directory) {
    SeedRecord seed;
    seed.level = level;
    seed.runId = "seed" + std::to_string(level);
    seed.name = kSeedName;
    seed.rating = seedRating(level);
    if (!directory.empty() && readRun(directory + "/seed_" + std::to_string(level) + ".json", level, seed))
        return seed;
    seed.world = scriptedRun(level);
    // Also overwrites the score and time that a rejected file may have left in `seed`.
    resultOf(seed.world, seed.score, seed.timeMs);
    return seed;
}

std::vector<SeedRecord> SeedRuns::graded(int32_t level, const std::string& directory) {
    std::vector<SeedRecord> seeds;
    const LevelEntry* entry = LevelManifest::shipped().level(level);
    if (entry && !directory.empty()) {
        std::map<std::string, int> ofGrade;
        for (const LevelSeed& listed : entry->seeds) {
            SeedRecord seed;
            seed.level = level;
            // The first of a grade is "seed<level>_<grade>", the next ones "seed<level>_<grade>_2", ...
            const int count = ++ofGrade[listed.grade];
            seed.runId = "seed" + std::to_string(level) + "_" + listed.grade +
                         (count > 1 ? "_" + std::to_string(count) : std::string());
            seed.name = listed.name;
            seed.rating = listed.rating;
            // The grade was counted before this skip, so run ids follow the manifest's order even
            // when a file is missing: the second of a grade keeps its "_2".
            if (!readRun(directory + "/" + listed.file, level, seed)) continue;
            seeds.push_back(seed);
        }
    }
    if (seeds.empty()) seeds.push_back(make(level, directory));
    return seeds;
}

bool SeedRuns::plant(Store& store, const std::vector<int32_t>& levels, const std::string& directory,
                     bool replace, std::string& error) {
    if (!store.connection().begin()) {
        error = "cannot start the seed transaction";
        return false;
    }
    for (int32_t level : levels) {
        std::vector<SeedRecord> existing;
        if (!store.findSeeds(level, existing)) {
            error = "cannot read the seed runs";
            store.connection().rollback();
            return false;
        }
        if (!existing.empty() && !replace) continue;
        // Removed inside the transaction, so the old seeds come back if storing the new ones
        // fails.
        bool stored = store.removeSeeds(level);
        // After the first failure the remaining seeds are not written.
        for (const SeedRecord& seed : graded(level, directory)) stored = stored && store.putSeed(seed);
        if (!stored) {
            error = "cannot store the seed runs of level " + std::to_string(level);
            store.connection().rollback();
            return false;
        }
    }
    // No rollback follows here: PostgresConnection::commit(), for one, rolls back itself when it
    // fails.
    if (!store.connection().commit()) {
        error = "cannot commit the seed runs";
        return false;
    }
    return true;
}
