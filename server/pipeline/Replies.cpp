#include "server/pipeline/Replies.h"

#include <mutex>
#include <unordered_map>

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "protocol/CmdData.h"
#include "protocol/CommandId.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

namespace Replies {

std::string errorBody(const char* message, int32_t id) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("errorCode");
    writer.StartObject();
    writer.Key("error_mesage");
    writer.String(message);
    writer.Key("error_id");
    writer.Int(id);
    writer.EndObject();
    writer.EndObject();
    return buffer.GetString();
}

std::string secretsBody(const std::string* uid, const std::string& token) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    if (uid) {
        writer.Key("uid");
        writer.String(uid->c_str());
    }
    writer.Key("token");
    writer.String(token.c_str());
    writer.EndObject();
    return buffer.GetString();
}

// What other players may see of a stored profile (name, rating, skin and object id; no account id,
// game-service id, gold or anything else of its owner's), as JSON text. Leaderboards show the same few
// hundred profiles to everyone, so the texts are kept, keyed by the whole stored profile (a change of it is a
// new key); the store is emptied when full. Any thread.
std::string publicProfileText(const std::string& storedProfile) {
    constexpr size_t kKept = 4096;
    static std::mutex mutex;
    static std::unordered_map<std::string, std::string> kept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        auto found = kept.find(storedProfile);
        if (found != kept.end()) return found->second;
    }
    UserData* stored = UserData::create();
    stored->fromJsonString(storedProfile);
    UserData* shown = UserData::create();
    shown->setObjectId(stored->getObjectId());
    shown->setName(stored->getName());
    shown->setRating(stored->getRating());
    shown->setSkin(stored->getSkin());
    std::string text = shown->toJsonText();
    std::lock_guard<std::mutex> lock(mutex);
    if (kept.size() >= kKept) kept.clear();
    kept.emplace(storedProfile, text);
    return text;
}

// The public profile as a record.
UserData* publicProfile(const std::string& storedProfile) {
    UserData* shown = UserData::create();
    shown->fromJsonString(publicProfileText(storedProfile));
    return shown;
}

// The 2102 envelope carrying `world`.
std::string matchFound(UserWorldData* world) {
    CmdData* answer = CmdData::create();
    answer->setCommand_id(wireId(CommandId::MatchFound));
    answer->setWorldData(world);
    return answer->toJsonText();
}

namespace {

// The members every envelope the server writes begins with: its id and the three empty proof fields.
void envelopeHead(std::string& out, int32_t id) {
    out += "{\"command_id\":";
    out += std::to_string(id);
    out += ",\"cmdHash\":\"\",\"uid\":\"\",\"token\":\"\"";
}

// A JSON string.
std::string quoted(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A profile text the server wrote: one JSON object.
bool isObjectText(const std::string& text) {
    return text.size() >= 2 && text.front() == '{' && text.back() == '}';
}

}  // namespace

std::string runEnvelopeHead(int32_t id, int32_t level, int32_t time, int32_t score, int32_t rating,
                            int32_t version, const std::string& runId, const std::string& publicProfile) {
    std::string out;
    out.reserve(publicProfile.size() + 200);
    envelopeHead(out, id);
    out += ",\"userWorldData\":{\"level\":" + std::to_string(level);
    out += ",\"time\":" + std::to_string(time);
    out += ",\"score\":" + std::to_string(score);
    out += ",\"rating\":" + std::to_string(rating);
    out += ",\"version\":" + std::to_string(version);
    if (!runId.empty()) out += ",\"objectId\":" + quoted(runId);
    out += ",\"userData\":";
    out += isObjectText(publicProfile) ? publicProfile : std::string("{}");
    out += ",\"worldDataJson\":";
    return out;
}

std::string profileEnvelope(int32_t id, const std::string& profile) {
    if (!isObjectText(profile)) return envelopeWithProfile(id, profile)->toJsonText();
    std::string out;
    out.reserve(profile.size() + 80);
    envelopeHead(out, id);
    out += ",\"userData\":";
    out += profile;
    out += '}';
    return out;
}

std::string boardEnvelope(int32_t level, int64_t total, const std::vector<BoardRow>& rows) {
    std::string out;
    out.reserve(80 + rows.size() * 200);
    envelopeHead(out, wireId(CommandId::TopData));
    // A row without a shown profile would be written by the records without its "userData": rows always
    // have one here (the board's query joins the profiles).
    bool first = true;
    for (const BoardRow& row : rows) {
        out += first ? ",\"topRatingData\":[" : ",";
        first = false;
        out += "{\"level\":" + std::to_string(level);
        out += ",\"time\":" + std::to_string(level >= 0 ? row.time : 180);
        out += ",\"rating\":" + std::to_string(row.rating);
        out += ",\"place\":" + std::to_string(row.place);
        out += ",\"lastPlace\":" + std::to_string(static_cast<int32_t>(total));
        if (!row.worldDataId.empty()) {
            out += ",\"worldDataId\":";
            out += quoted(row.worldDataId);
        }
        out += ",\"userData\":";
        out += isObjectText(row.publicProfile) ? row.publicProfile : std::string("{}");
        out += '}';
    }
    if (!first) out += ']';
    out += '}';
    return out;
}

CmdData* envelopeWithProfile(int32_t id, const std::string& profile) {
    CmdData* reply = CmdData::create();
    reply->setCommand_id(id);
    UserData* data = UserData::create();
    data->fromJsonString(profile);
    reply->setUserData(data);
    return reply;
}

}  // namespace Replies
