#include "server/pipeline/handlers/UpdateProfileHandler.h"

#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "server/pipeline/Replies.h"
#include "server/rules/Earnings.h"
#include "server/metrics/EventLog.h"

bool UpdateProfileHandler::execute(HandlerContext& context, const PreparedEnvelope& /*prepared*/,
                                   CmdData& command, AccountRecord& account, ChannelReply& reply,
                                   const std::string& peer) const {
    UserData* sent = command.getUserData();
    if (!sent) {
        EventLog::note(peer, "dropped envelope 1280 without a profile");
        return true;
    }
    // The server owns the object id, the revision stamp and the name (names change only through 1281, which
    // keeps them unique); the account id never travels back.
    sent->setObjectId(account.objectId);
    sent->setName(account.name);
    sent->setUser_id("");
    sent->setNeedUpdate(false);
    // And what stands of rating, gold, rings and skins: no more than the accepted matches earned and the
    // gold pays for since the profile was last stored.
    UserData* stored = UserData::create();
    stored->fromJsonString(account.profile);
    Earnings earned;
    if (!context.store.loadEarnings(account.objectId, earned)) return false;
    std::vector<std::string> notes;
    // The rating is the server's (it applies every verified result itself).
    if (sent->getRating() != stored->getRating()) notes.push_back("rating is the server's");
    sent->setRating(stored->getRating());
    earned.rating = 0;
    EarningRules::clampProfile(*stored, earned, *sent, notes);
    for (const std::string& note : notes)
        EventLog::note(peer, "envelope 1280 clamped: %s", note.c_str());
    sent->setUpdated(context.nextStamp(account));
    account.rating = sent->getRating();
    account.profile = sent->toJsonText();
    // Of what others see, only the skin can change here (the name and rating are the server's).
    const bool shownChanged = sent->getSkin() != stored->getSkin();
    if (!context.store.saveProfile(account, shownChanged) || !context.store.clearEarnings(account.objectId))
        return false;
    reply.pending.push_back({[profile = account.profile]() {
        return Replies::profileEnvelope(wireId(CommandId::UpdateUserData), profile);
    }});
    return true;
}
