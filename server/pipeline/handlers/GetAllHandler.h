/*
 * Ties the GetAll command to a handler that needs only the account record it is given.
 */
#pragma once

#include "server/pipeline/CommandHandler.h"

// The stored profile, answered as 1999 ("user connected").
class GetAllHandler : public CommandHandler {
public:
    CommandId id() const override { return CommandId::GetAll; }
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
};
