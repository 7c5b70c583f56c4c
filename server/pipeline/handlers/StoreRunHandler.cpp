#include "server/pipeline/handlers/StoreRunHandler.h"

#include "engine/base/Log.h"
#include "game/verify/RunVerifier.h"
#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/RunText.h"
#include "server/rules/Credentials.h"
#include "server/rules/Earnings.h"

void StoreRunHandler::prepare(PreparedEnvelope& prepared, const RunValidator& runs) const {
    UserWorldData* world = prepared.command->getWorldData();
    prepared.runProblem = world ? runs.check(*world) : std::string("without a run");
    if (prepared.runProblem.empty()) {
        prepared.storedRun = RunText::pack(world->getWorldDataJson());
        prepared.needsVerification = runs.limits().verifier != nullptr;
    }
}

void StoreRunHandler::verify(PreparedEnvelope& prepared, const RunValidator& runs) {
    if (!prepared.needsVerification || !prepared.command || !prepared.command->getWorldData()) return;
    prepared.needsVerification = false;
    const UserWorldData& world = *prepared.command->getWorldData();
    RunClaim claim;
    claim.level = world.getLevel();
    claim.score = world.getScore();
    claim.timeMs = world.getTime();
    const RunVerdict verdict = runs.limits().verifier->verifyText(world.getWorldDataJson(), claim);
    prepared.stands = verdict.accepted;
    prepared.refusal = verdict.accepted ? std::string() : verdict.reason;
}

bool StoreRunHandler::execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                              AccountRecord& account, ChannelReply& reply, const std::string& peer) const {
    if (!prepared.runProblem.empty()) {
        engine::log("%s: dropped envelope 1102: %s", peer.c_str(), prepared.runProblem.c_str());
        return true;
    }
    UserWorldData* world = command.getWorldData();
    RunRecord run;
    run.runId = Credentials::newSecret();
    run.objectId = account.objectId;
    run.level = world->getLevel();
    // The run carries the server's rating of its player, never the client's.
    run.rating = account.rating;
    run.score = world->getScore();
    run.timeMs = world->getTime();
    run.version = world->getVersion();
    run.world = prepared.storedRun;
    run.createdMs = context.clock();
    if (run.runId.empty()) return false;
    // A refused run is kept for the operator and goes no further: no reply (the client is told nothing
    // new), no opponent, no board, no pay.
    if (!prepared.refusal.empty()) {
        engine::log("%s: refused the run of envelope 1102: %s", peer.c_str(), prepared.refusal.c_str());
        return context.store.storeRefusedRun(run, prepared.refusal);
    }
    const bool stands = prepared.stands || !context.runs.limits().verifier;
    run.verdict = stands ? kRunStands : "";
    if (!context.store.storeRun(run)) return false;
    // What this match may add to the next stored profile.
    UserData* profile = UserData::create();
    profile->fromJsonString(account.profile);
    Earnings earned;
    if (!context.store.loadEarnings(account.objectId, earned)) return false;
    // Only a run that stands pays.
    if (stands)
        earned.add(EarningRules::forMatch(run.level, run.score, account.rating, profile->getDoubleValue()));
    if (!context.store.saveEarnings(account.objectId, earned)) return false;
    // The acknowledgement: the stored run's id and result, without the run itself.
    reply.pending.push_back({[level = run.level, time = run.timeMs, score = run.score, rating = run.rating,
                              version = run.version, runId = run.runId]() {
        UserWorldData* stored = UserWorldData::create();
        stored->setLevel(level);
        stored->setTime(time);
        stored->setScore(score);
        stored->setRating(rating);
        stored->setVersion(version);
        stored->setObjectId(runId);
        CmdData* answer = CmdData::create();
        answer->setCommand_id(wireId(CommandId::SendWorldData));
        answer->setWorldData(stored);
        return answer->toJsonText();
    }});
    return true;
}
