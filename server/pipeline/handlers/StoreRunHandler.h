#pragma once

#include "server/pipeline/CommandHandler.h"

// 1102: a finished run. Prepared: checked against the level's bounds and timings and packed for the runs
// table; verified: re-simulated on the verifier pool (when the server has a verifier); executed: stored
// (a refused run apart, unanswered) and, when it stands, what the match may pay added to the earnings;
// answered with the stored run's id and result.
class StoreRunHandler : public CommandHandler {
public:
    CommandId id() const override { return CommandId::SendWorldData; }
    void prepare(PreparedEnvelope& prepared, const RunValidator& runs) const override;
    // Re-simulates a prepared run that needs it; any thread but the store's, concurrently.
    static void verify(PreparedEnvelope& prepared, const RunValidator& runs);
    bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                 AccountRecord& account, ChannelReply& reply, const std::string& peer) const override;
};
