#pragma once

#include "server/pipeline/CommandHandler.h"

// 1104: the run a player holds on a level, to watch (the leaderboard's rows): world data with the level and
// user data with the player's object id. Answered by 2104 with the run and what others see of its owner, or
// by 2104 with an empty run text when there is none to show. Any player may ask about any other, as the boards
// and the web pages show the same runs.
class HeldRunHandler : public CommandHandler {
public:
    // An object id is at most this long and only letters, digits, '-' and '_'.
    static constexpr size_t kMaxObjectId = 64;

    CommandId id() const override { return CommandId::HeldRun; }
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
    // Whether `objectId` looks like one the server gives out.
    static bool plausibleObjectId(const std::string& objectId);
};
