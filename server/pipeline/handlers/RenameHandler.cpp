/*
 * Changes a player's name while keeping names unique. The wanted name is normalised, checked
 * against the reserved names, then claimed in the store before the account's other names are
 * released and the profile is saved. A refusal is still a handled envelope and returns true; false
 * means that a store call failed.
 */
#include "server/pipeline/handlers/RenameHandler.h"

#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "server/pipeline/Replies.h"
#include "server/rules/NameRules.h"
#include "server/metrics/EventLog.h"

bool RenameHandler::execute(HandlerContext& context, const PreparedEnvelope& /*prepared*/, CmdData& command,
                            AccountRecord& account, ChannelReply& reply, const std::string& peer) const {
    UserData* wanted = command.getUserData();
    if (!wanted || wanted->getObjectId() != account.objectId) {
        EventLog::note(peer, "dropped envelope 1281 for another profile");
        return true;
    }
    const std::string name = NameRules::normalise(wanted->getName());
    const PendingMessage taken{[]() {
        CmdData* answer = CmdData::create();
        answer->setCommand_id(wireId(CommandId::NameExists));
        return answer->toJsonText();
    }};
    // An account keeps the name it has (older servers took names these rules refuse); a new one must pass.
    if (name.empty() || (name != account.name && NameRules::reserved(name))) {
        reply.pending.push_back(taken);
        return true;
    }
    if (name != account.name) {
        const std::vector<std::string> keys = NameRules::keys(name);
        bool isTaken = false;
        // Claiming before releasing means that a name already taken leaves the account with the
        // keys it held.
        if (!context.store.claimName(account.objectId, keys, isTaken)) return false;
        if (isTaken) {
            reply.pending.push_back(taken);
            return true;
        }
        if (!context.store.releaseNamesExcept(account.objectId, keys)) return false;
        UserData* profile = UserData::create();
        // The stored profile is the base, so nothing but the name is taken from what the client
        // sent.
        profile->fromJsonString(account.profile);
        profile->setName(name);
        profile->setUpdated(context.nextStamp(account));
        account.name = name;
        account.profile = profile->toJsonText();
        if (!context.store.saveProfile(account)) return false;
    }
    // Asking for the name already held comes straight here, without a store call or a new stamp.
    reply.pending.push_back({[profile = account.profile]() {
        return Replies::profileEnvelope(wireId(CommandId::UpdateUserName), profile);
    }});
    return true;
}
