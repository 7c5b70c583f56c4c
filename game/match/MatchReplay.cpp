/*
 * Turns the record of one match into JSON text and back, and builds such a record from a run kept
 * in a UserWorldData. Reading is lenient about single fields and strict about the whole: a missing
 * or mistyped field falls back to a default, but an unknown level, an empty own run or an
 * oversized run rejects the record. The checked values are gathered in a separate record and moved
 * over at the end, so a failed read leaves the record empty rather than half filled.
 */
#include "game/match/MatchReplay.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/io/JsonDepth.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

namespace {
constexpr int kMatchMs = 180000;

std::string textOf(const rapidjson::Value& object, const char* key) {
    auto found = object.FindMember(key);
    if (found == object.MemberEnd() || !found->value.IsString()) return std::string();
    return std::string(found->value.GetString(), found->value.GetStringLength());
}

// Missing and non-integer values give `low`, others are clamped: a score of 7 read with bounds 0
// and 3 becomes 3, and a missing level becomes -1.
int intOf(const rapidjson::Value& object, const char* key, int low, int high) {
    auto found = object.FindMember(key);
    if (found == object.MemberEnd() || !found->value.IsInt()) return low;
    const int value = found->value.GetInt();
    return value < low ? low : value > high ? high : value;
}

// The last stamp's time of a run text, milliseconds (0 for none).
int runEndMs(const std::string& text) {
    StampData* run = StampData::create();
    run->fromJsonText(text);
    float end = 0.0f;
    auto later = [&end](const auto& list) {
        // Looks at the last stamp alone, which is the latest one as long as the list is in time
        // order.
        if (!list.empty() && list.back().time > end) end = list.back().time;
    };
    later(run->getStateStamps());
    later(run->getRopeStamps());
    later(run->getForceStamps());
    later(run->getRopeLengthStamps());
    later(run->getStarStamps());
    // Fractions of a millisecond are dropped: an end of 12.5 s gives 12500, and one of 200 s is
    // cut to 180000.
    const int ms = static_cast<int>(end * 1000.0f);
    return ms < 0 ? 0 : ms > kMatchMs ? kMatchMs : ms;
}
}  // namespace

std::string MatchReplay::toText() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("level");
    writer.Int(level);
    writer.Key("scorePlayer");
    writer.Int(scorePlayer);
    writer.Key("scoreEnemy");
    writer.Int(scoreEnemy);
    writer.Key("time");
    writer.Int(timeMs);
    auto put = [&writer](const char* key, const std::string& value) {
        writer.Key(key);
        // The length is passed along, so a zero character inside a name or run does not cut it
        // short.
        writer.String(value.data(), static_cast<rapidjson::SizeType>(value.size()));
    };
    put("playerName", playerName);
    put("opponentName", opponentName);
    put("ownRun", ownRun);
    put("opponentRun", opponentRun);
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

bool MatchReplay::fromText(const std::string& text) {
    *this = MatchReplay{};
    rapidjson::Document document;
    if (!engine::readJson(document, text) || !document.IsObject()) return false;
    MatchReplay read;
    read.level = intOf(document, "level", -1, 1 << 20);
    read.scorePlayer = intOf(document, "scorePlayer", 0, 3);
    read.scoreEnemy = intOf(document, "scoreEnemy", 0, 3);
    read.timeMs = intOf(document, "time", 0, kMatchMs);
    read.playerName = textOf(document, "playerName");
    read.opponentName = textOf(document, "opponentName");
    read.ownRun = textOf(document, "ownRun");
    read.opponentRun = textOf(document, "opponentRun");
    // The opponent's run may be empty, as it is for a run watched alone; the own run may not.
    if (!LevelManifest::shipped().level(read.level) || read.ownRun.empty()) return false;
    if (read.ownRun.size() > kMaxRunBytes || read.opponentRun.size() > kMaxRunBytes) return false;
    *this = std::move(read);
    return true;
}

MatchReplay MatchReplay::fromWorld(const UserWorldData* world) {
    MatchReplay replay;
    if (!world || world->getWorldDataJson().empty() || world->getWorldDataJson().size() > kMaxRunBytes ||
        !LevelManifest::shipped().level(world->getLevel()))
        return replay;
    replay.level = world->getLevel();
    replay.ownRun = world->getWorldDataJson();
    if (const UserData* player = world->getUserData()) replay.playerName = player->getName();
    // The enemy's score and run keep their defaults, since the world carries one player's run.
    replay.scorePlayer = world->getScore() < 0 ? 0 : world->getScore() > 3 ? 3 : world->getScore();
    replay.timeMs = runEndMs(replay.ownRun);
    return replay;
}
