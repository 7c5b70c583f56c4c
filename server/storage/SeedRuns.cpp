#include "server/storage/SeedRuns.h"

#include <cmath>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "game/match/StampData.h"
#include "game/util/Utils.h"
#include "server/rules/RunValidator.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

// The rating at which each level opens; a level's seed plays at its level's rating.
const int32_t kRatingTable[] = {0, 400, 800, 1100, 1400, 1700, 2000, 2300, 2600, 3000, 3500, 4000, 5000};
const char kSeedName[] = "Pendula";
// Lists the graded seed runs of the seed directory.
const char kManifest[] = "seeds.json";
constexpr float kPi = 3.14159265f;

int32_t seedRating(int32_t level) {
    const int32_t count = static_cast<int32_t>(sizeof kRatingTable / sizeof kRatingTable[0]);
    return level >= 0 && level < count ? kRatingTable[level] : 0;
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
    timeMs = 180000;
    for (const auto& star : run->getStarStamps()) {
        if (star.type != StampData::StarStamp::Scored) continue;
        if (++score == 3) timeMs = static_cast<int32_t>(star.time * 1000.0f);
    }
}

// Reads a recorded run (plain or zlib-compressed JSON) into `seed` when it is there and passes the server's
// checks.
bool readRun(const std::string& path, int32_t level, SeedRecord& seed) {
    std::string text = readFile(path);
    if (!text.empty() && text[0] != '{') text = Utils::decompress_string(text.data(), text.size());
    if (text.empty()) return false;
    resultOf(text, seed.score, seed.timeMs);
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
    return {0, 1, 2};
}

std::string SeedRuns::scriptedRun(int32_t level) {
    StampData* run = StampData::create();
    run->addConfigStamp(false, false, false);

    // Each level swings a little differently, so that the seeds do not look alike.
    const float ropeEvery = 1.6f + 0.1f * static_cast<float>(level % 5);
    const float ropeLength = 3.0f + 0.25f * static_cast<float>(level % 4);
    const float starPeriod = 42.0f + static_cast<float>(level % 3);
    const float finish = 2.0f * starPeriod + 40.0f;

    auto anchorOf = [](int index) {
        const float side = index % 2 == 0 ? -3.5f : -1.5f;
        return b2Vec2(side, 2.0f + 0.6f * static_cast<float>(index % 8));
    };
    auto swing = [&](float t, b2Vec2& position, b2Vec2& velocity, float& spin) {
        const int index = static_cast<int>(t / ropeEvery);
        const float phase = (t - static_cast<float>(index) * ropeEvery) / ropeEvery;
        const float omega = 2.0f * kPi / ropeEvery;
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
        const float t = 0.1f * static_cast<float>(step);
        if (t > finish) break;
        b2Vec2 position, velocity;
        float spin;
        swing(t, position, velocity, spin);
        const int index = static_cast<int>(t / ropeEvery);
        if (index != rope) {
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
    resultOf(seed.world, seed.score, seed.timeMs);
    return seed;
}

std::vector<SeedRecord> SeedRuns::graded(int32_t level, const std::string& directory) {
    std::vector<SeedRecord> seeds;
    const std::string manifest = directory.empty() ? std::string() : readFile(directory + "/" + kManifest);
    rapidjson::Document document;
    if (!manifest.empty() && !document.Parse<rapidjson::kParseIterativeFlag>(manifest.c_str()).HasParseError() &&
        document.IsObject() && document.HasMember("seeds") && document["seeds"].IsArray()) {
        for (const auto& entry : document["seeds"].GetArray()) {
            if (!entry.IsObject() || !entry.HasMember("level") || !entry["level"].IsInt() ||
                entry["level"].GetInt() != level || !entry.HasMember("file") || !entry["file"].IsString() ||
                !entry.HasMember("grade") || !entry["grade"].IsString() || !entry.HasMember("rating") ||
                !entry["rating"].IsInt()) {
                continue;
            }
            const std::string grade = entry["grade"].GetString();
            const std::string file = entry["file"].GetString();
            // A file name only: the manifest names files beside it.
            if (file.empty() || file.find('/') != std::string::npos || file.find("..") != std::string::npos)
                continue;
            SeedRecord seed;
            seed.level = level;
            seed.runId = "seed" + std::to_string(level) + "_" + grade;
            seed.name = entry.HasMember("name") && entry["name"].IsString() ? entry["name"].GetString() : kSeedName;
            seed.rating = entry["rating"].GetInt();
            if (!readRun(directory + "/" + file, level, seed)) continue;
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
        bool stored = store.removeSeeds(level);
        for (const SeedRecord& seed : graded(level, directory)) stored = stored && store.putSeed(seed);
        if (!stored) {
            error = "cannot store the seed runs of level " + std::to_string(level);
            store.connection().rollback();
            return false;
        }
    }
    if (!store.connection().commit()) {
        error = "cannot commit the seed runs";
        return false;
    }
    return true;
}
