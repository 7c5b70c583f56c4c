#pragma once

#include "server/pipeline/CommandHandler.h"

// 1103: a level's best times, or the rating board for level -1: the top rows and the asker's own.
class TopDataHandler : public CommandHandler {
public:
    CommandId id() const override { return CommandId::TopData; }
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
};
