/*
 * Turns the manifest's JSON text into checked level data and answers lookups by level id. The
 * parse fills a local manifest, first the rating table and then the levels one by one, and hands
 * it over only when the whole text has passed. The shipped manifest goes through the same parse
 * once and is kept for the life of the program. The lookups lean on what the parse checked: a
 * level's id is its position in the list, and a ring row has at least one entry.
 */
#include "protocol/LevelManifest.h"

#include <rapidjson/document.h>

// The manifest's text, built into the program from content/levels/levels.json (ShippedManifest.cpp.in).
const char* shippedManifestText();

namespace {

// `object` must already be known to be a JSON object, as FindMember requires it. The copy goes
// through a C string, so it ends at the first zero byte. On failure `out` keeps its value.
bool readString(const rapidjson::Value& object, const char* key, std::string& out) {
    auto it = object.FindMember(key);
    if (it == object.MemberEnd() || !it->value.IsString()) return false;
    out = it->value.GetString();
    return true;
}

// Appends as it goes, so a failure part way leaves the earlier numbers in `out`; the callers then
// drop the whole record. An empty array is refused, which is what lets fullRings take the last
// entry of a row.
bool readInts(const rapidjson::Value& array, std::vector<int>& out) {
    if (!array.IsArray() || array.Empty()) return false;
    for (const auto& v : array.GetArray()) {
        if (!v.IsInt()) return false;
        out.push_back(v.GetInt());
    }
    return true;
}

// Each failure uses the comma operator: the message is assigned first, then false is returned.
// `level` may be half filled at that point, and parse discards it.
bool readLevel(const rapidjson::Value& v, int index, LevelEntry& level, std::string& error) {
    const std::string where = "level " + std::to_string(index) + ": ";
    if (!v.IsObject()) return error = where + "not an object", false;
    auto id = v.FindMember("id");
    // The id must equal the position in the list, because level() uses the id as an index. Ids 0,
    // 1, 3 fail at the third entry, where 2 is expected.
    if (id == v.MemberEnd() || !id->value.IsInt() || id->value.GetInt() != index)
        return error = where + "ids must count from 0 in order", false;
    level.id = index;
    if (!readString(v, "scene", level.scene) || !readString(v, "layout", level.layout) ||
        !readString(v, "title", level.title))
        return error = where + "needs a scene, a layout and a title", false;
    auto rings = v.FindMember("rings");
    if (rings == v.MemberEnd() || !readInts(rings->value, level.rings))
        return error = where + "needs a ring row", false;
    // Strictly rising, with the first entry compared to 0: the row 5, 10, 10 fails at k = 2
    // because 10 is not above 10.
    for (size_t k = 0; k < level.rings.size(); ++k) {
        if (level.rings[k] <= (k ? level.rings[k - 1] : 0))
            return error = where + "the ring row must rise from above 0", false;
    }
    auto stars = v.FindMember("constellation");
    if (stars == v.MemberEnd() || !stars->value.IsArray())
        return error = where + "needs a constellation", false;
    for (const auto& star : stars->value.GetArray()) {
        if (!star.IsArray() || star.Size() != 2 || !star[0].IsNumber() || !star[1].IsNumber())
            return error = where + "a constellation star is not a pair of numbers", false;
        level.constellation.emplace_back(star[0].GetFloat(), star[1].GetFloat());
    }
    // Star k is lit by ring count k, so the two lists must pair up one to one.
    if (level.constellation.size() != level.rings.size())
        return error = where + "a constellation needs one star per entry of the ring row", false;
    auto seeds = v.FindMember("seeds");
    if (seeds != v.MemberEnd()) {
        if (!seeds->value.IsArray()) return error = where + "seeds must be a list", false;
        for (const auto& s : seeds->value.GetArray()) {
            LevelSeed seed;
            auto rating = s.IsObject() ? s.FindMember("rating") : s.MemberEnd();
            if (!s.IsObject() || !readString(s, "grade", seed.grade) || !readString(s, "file", seed.file) ||
                !readString(s, "name", seed.name) || rating == s.MemberEnd() || !rating->value.IsInt())
                return error = where + "a seed needs a grade, a file, a name and a rating", false;
            seed.rating = rating->value.GetInt();
            // A file name only: seeds are files of the seed directory.
            if (seed.file.empty() || seed.file.find('/') != std::string::npos ||
                seed.file.find('\\') != std::string::npos || seed.file.find("..") != std::string::npos)
                return error = where + "a seed file must be a plain file name", false;
            level.seeds.push_back(seed);
        }
    }
    return true;
}

}  // namespace

const LevelManifest& LevelManifest::shipped() {
    // A function-local static is initialized once, on the first call, even when several threads
    // arrive together.
    static const LevelManifest manifest = [] {
        LevelManifest m;
        std::string error;
        // The build checks the shipped manifest (tests read it too); a broken one leaves no levels.
        if (!parse(shippedManifestText(), m, error)) m = LevelManifest();
        return m;
    }();
    return manifest;
}

bool LevelManifest::parse(const std::string& text, LevelManifest& out, std::string& error) {
    rapidjson::Document document;
    if (document.Parse(text.c_str()).HasParseError() || !document.IsObject())
        return error = "not a JSON object", false;
    LevelManifest manifest;
    auto ratings = document.FindMember("ratingTable");
    if (ratings == document.MemberEnd() || !readInts(ratings->value, manifest._ratings))
        return error = "needs a rating table", false;
    // Equal neighbours are allowed, unlike in a ring row: 0, 0, 30 passes and 0, 30, 20 does not.
    for (size_t i = 1; i < manifest._ratings.size(); ++i) {
        if (manifest._ratings[i] < manifest._ratings[i - 1]) return error = "the rating table must not fall", false;
    }
    auto levels = document.FindMember("levels");
    if (levels == document.MemberEnd() || !levels->value.IsArray() || levels->value.Empty())
        return error = "needs a list of levels", false;
    // Gives each level an opening rating of its own. Spare table entries past the last level are
    // accepted.
    if (levels->value.Size() > manifest._ratings.size())
        return error = "more levels than entries in the rating table", false;
    int index = 0;
    for (const auto& v : levels->value.GetArray()) {
        LevelEntry level;
        if (!readLevel(v, index++, level, error)) return false;
        manifest._levels.push_back(std::move(level));
    }
    // The only write to `out`, so a failed parse leaves the caller's manifest as it was.
    out = std::move(manifest);
    return true;
}

const LevelEntry* LevelManifest::level(int id) const {
    return id >= 0 && id < levelCount() ? &_levels[static_cast<size_t>(id)] : nullptr;
}

// Bounded by the rating table and not by the level count, so an id past the last level still gets
// its entry when the table is longer.
int LevelManifest::openingRating(int id) const {
    return id >= 0 && id < static_cast<int>(_ratings.size()) ? _ratings[static_cast<size_t>(id)] : 0;
}

// The row rises strictly, so its last entry is also its largest.
int LevelManifest::fullRings(int id) const {
    const LevelEntry* entry = level(id);
    return entry ? entry->rings.back() : 0;
}
