/*
 * Holds an envelope to its size limits in two stages, each answering with an empty string or the
 * reason for refusal. refuseText() works on the raw text and, when that is too long for an
 * ordinary envelope, streams it through a small handler just far enough to learn its command id.
 * refuse() works on the parsed document: it checks the total size again with the id found there,
 * then the strings and lists of the envelope, its profile and its run record. Absent members and
 * lists of another type are passed over.
 */
#include "server/rules/EnvelopeRules.h"

#include <cstdint>

#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include "protocol/CommandId.h"
#include "protocol/JsonSupport.h"

namespace {

// Every string member of a record object (not descending into nested objects) within the cap; the run
// text is exempt.
bool stringsWithin(const rapidjson::Value& record, size_t maxBytes) {
    if (!record.IsObject()) return true;
    for (const auto& member : record.GetObject()) {
        if (member.value.IsString() && member.value.GetStringLength() > maxBytes &&
            std::string(member.name.GetString(), member.name.GetStringLength()) != "worldDataJson")
            return false;
    }
    return true;
}

std::string profileProblem(const rapidjson::Value* profile, const EnvelopeLimits& limits) {
    if (!profile || !profile->IsObject()) return {};
    if (!stringsWithin(*profile, limits.maxStringBytes)) return "a profile string over the cap";
    const rapidjson::Value* skins = JsonSupport::member(*profile, "skins");
    if (skins && skins->IsObject() && skins->MemberCount() > limits.maxSkins) return "too many skins";
    if (skins && skins->IsObject()) {
        // The count was checked first, so this loop sees at most `maxSkins` keys.
        for (const auto& skin : skins->GetObject())
            if (skin.name.GetStringLength() > 8) return "a skin key over the cap";
    }
    const rapidjson::Value* rings = JsonSupport::member(*profile, "rings");
    if (rings && rings->IsArray() && rings->Size() > limits.maxRings) return "too many ring counts";
    return {};
}

// Reads events until the top-level "command_id" has its value, then stops the parse.
class CommandIdFinder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, CommandIdFinder> {
public:
    // Takes null, booleans and strings; when one is the value of "command_id", the parse stops
    // with `found` still false.
    bool Default() { return !_next; }
    bool Int(int i) { return number(i); }
    bool Uint(unsigned u) { return number(static_cast<double>(u)); }
    bool Int64(int64_t i) { return number(static_cast<double>(i)); }
    bool Uint64(uint64_t u) { return number(static_cast<double>(u)); }
    bool Double(double d) { return number(d); }
    bool Key(const char* text, rapidjson::SizeType length, bool) {
        // Depth 1 is directly inside the outermost object, so a "command_id" nested deeper does
        // not count.
        _next = _depth == 1 && std::string(text, length) == "command_id";
        return true;
    }
    bool StartObject() { return open(); }
    bool EndObject(rapidjson::SizeType) { return close(); }
    bool StartArray() { return open(); }
    bool EndArray(rapidjson::SizeType) { return close(); }

    // The id read (truncated); set only when the text holds a numeric top-level "command_id".
    bool found = false;
    int32_t id = 0;

private:
    bool number(double value) {
        if (!_next) return true;
        found = true;
        // Clamped before the cast, as converting an out-of-range double is undefined: 1102.7 gives
        // 1102, 3e9 gives INT32_MAX.
        id = value >= 2147483647.0 ? INT32_MAX : value <= -2147483648.0 ? INT32_MIN : static_cast<int32_t>(value);
        // False ends the parse, so the reader reports an error even when the id was found;
        // refuseText() looks at `found` instead.
        return false;
    }
    bool open() {
        if (_next) return false;
        ++_depth;
        return true;
    }
    bool close() {
        --_depth;
        return true;
    }

    int _depth = 0;
    bool _next = false;
};

}  // namespace

namespace EnvelopeRules {

std::string refuseText(const std::string& text, const EnvelopeLimits& limits) {
    if (text.size() <= limits.maxOtherEnvelopeBytes) return {};
    if (text.size() > limits.maxRunEnvelopeBytes) return "envelope over the size cap";
    CommandIdFinder finder;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    // The iterative parser does not recurse, so deeply nested brackets in a long text cannot
    // exhaust the call stack.
    reader.Parse<rapidjson::kParseIterativeFlag>(stream, finder);
    if (finder.found && finder.id == wireId(CommandId::SendWorldData)) return {};
    return "envelope over the size cap";
}

std::string refuse(const rapidjson::Value& envelope, size_t textBytes, const EnvelopeLimits& limits) {
    if (!envelope.IsObject()) return "not an envelope";
    const rapidjson::Value* id = JsonSupport::member(envelope, "command_id");
    const bool run = id && id->IsNumber() && JsonSupport::toInt(*id) == wireId(CommandId::SendWorldData);
    // With the default caps, a 20,000-byte text passes only as a run: the limit is 16,384 bytes
    // for others and 1,114,112 for a run.
    if (textBytes > (run ? limits.maxRunEnvelopeBytes : limits.maxOtherEnvelopeBytes))
        return "envelope over the size cap";
    if (!stringsWithin(envelope, limits.maxStringBytes)) return "an envelope string over the cap";
    const rapidjson::Value* rows = JsonSupport::member(envelope, "topRatingData");
    // With the default cap of zero, an empty array passes and a single row is refused.
    if (rows && rows->IsArray() && rows->Size() > limits.maxTopRows) return "leaderboard rows from a client";
    if (std::string problem = profileProblem(JsonSupport::member(envelope, "userData"), limits); !problem.empty())
        return problem;
    const rapidjson::Value* world = JsonSupport::member(envelope, "userWorldData");
    if (world && world->IsObject()) {
        if (!stringsWithin(*world, limits.maxStringBytes)) return "a run string over the cap";
        if (std::string problem = profileProblem(JsonSupport::member(*world, "userData"), limits);
            !problem.empty())
            return problem;
    }
    return {};
}

}  // namespace EnvelopeRules
