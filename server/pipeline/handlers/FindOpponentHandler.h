#pragma once

#include "server/pipeline/CommandHandler.h"

// 1101: the run of another player on the level closest in rating, or the level's seed run nearest the
// asker's rating, answered as 2102 (kept in the reply cache: the same run is the same reply for everyone).
class FindOpponentHandler : public CommandHandler {
public:
    CommandId id() const override { return CommandId::GoToPvp; }
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
};
