#pragma once

#include "server/pipeline/CommandHandler.h"

// 1281: renames the player when the name is free and allowed (answered by 1281 with the profile), or
// answers 3281.
class RenameHandler : public CommandHandler {
public:
    CommandId id() const override { return CommandId::UpdateUserName; }
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
};
