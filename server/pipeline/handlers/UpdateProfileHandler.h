#pragma once

#include "server/pipeline/CommandHandler.h"

// 1280: stores the profile the client sent, with what the server owns put back and what it claims
// clamped to what was earned, and answers it as it stands.
class UpdateProfileHandler : public CommandHandler {
public:
    CommandId id() const override { return CommandId::UpdateUserData; }
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
};
