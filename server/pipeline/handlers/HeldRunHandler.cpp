#include "server/pipeline/handlers/HeldRunHandler.h"

#include <memory>

#include "engine/base/Log.h"
#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/Replies.h"
#include "server/pipeline/RunText.h"
#include "server/metrics/EventLog.h"

bool HeldRunHandler::plausibleObjectId(const std::string& objectId) {
    if (objectId.empty() || objectId.size() > kMaxObjectId) return false;
    for (char c : objectId) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                        c == '_';
        if (!ok) return false;
    }
    return true;
}

bool HeldRunHandler::execute(HandlerContext& context, const PreparedEnvelope& /*prepared*/, CmdData& command,
                             AccountRecord& /*account*/, ChannelReply& reply, const std::string& peer) const {
    UserWorldData* asked = command.getWorldData();
    const UserData* owner = command.getUserData();
    if (!asked || asked->getLevel() < 0 || asked->getLevel() > context.runs.limits().maxLevel || !owner ||
        !plausibleObjectId(owner->getObjectId())) {
        EventLog::note(peer, "dropped envelope 1104 without a valid level and player");
        return true;
    }
    const int32_t level = asked->getLevel();
    std::optional<RunRecord> run;
    std::string profile;
    if (!context.store.heldRun(level, owner->getObjectId(), run, profile)) return false;
    if (!run) {
        reply.pending.push_back({[level]() {
            CmdData* answer = CmdData::create();
            answer->setCommand_id(wireId(CommandId::HeldRunFound));
            UserWorldData* none = UserWorldData::create();
            none->setLevel(level);
            answer->setWorldData(none);
            return answer->toJsonText();
        }});
        return true;
    }
    std::string key = "held:" + run->runId + "|" + Replies::publicProfileText(profile);
    if (ReplyCache::Bytes kept = context.cached(key)) {
        reply.pending.emplace_back(std::move(kept));
        return true;
    }
    auto found = std::make_shared<RunRecord>(std::move(*run));
    reply.pending.push_back({[level, found, profile]() {
                                 UserWorldData* world = UserWorldData::create();
                                 world->setLevel(level);
                                 world->setTime(found->timeMs);
                                 world->setScore(found->score);
                                 world->setRating(found->rating);
                                 world->setVersion(found->version);
                                 std::optional<std::string> text = RunText::unpack(found->world);
                                 if (!text) engine::log("run %s is damaged in the database", found->runId.c_str());
                                 world->setWorldDataJson(text ? *text : std::string());
                                 world->setObjectId(found->runId);
                                 world->setUserData(Replies::publicProfile(profile));
                                 CmdData* answer = CmdData::create();
                                 answer->setCommand_id(wireId(CommandId::HeldRunFound));
                                 answer->setWorldData(world);
                                 return answer->toJsonText();
                             },
                             std::move(key),
                             RunText::joiner(wireId(CommandId::HeldRunFound), level, found, profile)});
    return true;
}
