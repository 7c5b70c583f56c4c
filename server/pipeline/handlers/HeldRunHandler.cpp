/*
 * Answers with the run that a named player holds on a level. The request is checked first, then
 * the store is asked, and the reply comes from the cache, from the stored run, or as a bare level
 * when there is no run. False is returned only when the store fails; a malformed request is noted
 * and gets no reply.
 */
#include "server/pipeline/handlers/HeldRunHandler.h"

#include <memory>

#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/Replies.h"
#include "server/pipeline/RunText.h"
#include "server/metrics/EventLog.h"

bool HeldRunHandler::plausibleObjectId(const std::string& objectId) {
    // The length is tested before the characters, so an overlong id costs no scan.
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
    // No held run is still an answer: the world data carries the level and no run.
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
    // The prefix keeps this entry apart from the match reply for the same run, which has another
    // command id. The public profile is in the key, so a changed one makes a new entry.
    std::string key = "held:" + run->runId + "|" + Replies::publicProfileText(profile);
    if (ReplyCache::Bytes kept = context.cached(key)) {
        reply.pending.emplace_back(std::move(kept));
        return true;
    }
    // The record is moved only now, after the key has been made from its run id.
    auto found = std::make_shared<RunRecord>(std::move(*run));
    const int32_t id = wireId(CommandId::HeldRunFound);
    reply.pending.push_back(
        {RunText::builder(id, level, found, profile), std::move(key), RunText::joiner(id, level, found, profile)});
    return true;
}
