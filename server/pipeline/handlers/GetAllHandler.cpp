/*
 * Queues one reply that writes the account's stored profile into its envelope when it is built,
 * without asking the store or the cache.
 */
#include "server/pipeline/handlers/GetAllHandler.h"

#include "protocol/CmdData.h"
#include "server/pipeline/Replies.h"

bool GetAllHandler::execute(HandlerContext& /*context*/, const PreparedEnvelope& /*prepared*/,
                            CmdData& /*command*/, AccountRecord& account, ChannelReply& reply,
                            const std::string& /*peer*/) const {
    // The profile is copied, so the function does not depend on `account` once this call returns.
    reply.pending.push_back({[profile = account.profile]() {
        return Replies::profileEnvelope(wireId(CommandId::UserConnected), profile);
    }});
    return true;
}
