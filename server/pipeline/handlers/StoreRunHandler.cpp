#include "server/pipeline/handlers/StoreRunHandler.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "game/verify/RunVerifier.h"
#include "protocol/CmdData.h"
#include "protocol/MatchRules.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/RunText.h"
#include "server/rules/Credentials.h"
#include "server/rules/Earnings.h"
#include "server/metrics/EventLog.h"

void StoreRunHandler::prepare(PreparedEnvelope& prepared, const RunValidator& runs) const {
    UserWorldData* world = prepared.command->getWorldData();
    // The run was read with the envelope (CommandProcessor::prepare) unless its text is refused unread.
    StampData* run = prepared.run;
    if (!world)
        prepared.runProblem = "without a run";
    else if (run)
        prepared.runProblem = runs.check(*world, *run);
    else
        prepared.runProblem = runs.check(*world, &run, &prepared.runReadable);
    if (prepared.runProblem.empty()) {
        // A run to re-simulate is packed on the verifier pool too, off the I/O thread.
        prepared.needsVerification = runs.limits().verifier != nullptr;
        if (!prepared.needsVerification)
            prepared.storedRun = RunText::pack(world->getWorldDataJson(), prepared.quotedRun);
    }
    // Kept for the re-simulation only, which then need not read the text again.
    if (!prepared.needsVerification) run = nullptr;
    if (run != prepared.run) {
        if (run) run->retain();
        if (prepared.run) prepared.run->release();
        prepared.run = run;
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
    claim.endedByOpponent = claim.score < 3 && claim.timeMs < runs.limits().fullTimeMs;
    RunVerdict verdict;
    if (!prepared.run)
        verdict = runs.limits().verifier->verifyText(world.getWorldDataJson(), claim);
    else if (!prepared.runReadable)
        verdict.reason = "not a recorded run";
    else
        verdict = runs.limits().verifier->verify(*prepared.run, claim);
    prepared.stands = verdict.accepted;
    prepared.refusal = verdict.accepted ? std::string() : verdict.reason;
    prepared.storedRun = RunText::pack(world.getWorldDataJson(), prepared.quotedRun);
}

bool StoreRunHandler::execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                              AccountRecord& account, ChannelReply& reply, const std::string& peer) const {
    if (!prepared.runProblem.empty()) {
        EventLog::note(peer, "dropped envelope 1102: %s", prepared.runProblem.c_str());
        reply.runRefusal = prepared.runProblem;
        return true;
    }
    UserWorldData* world = command.getWorldData();
    const RunLimits& limits = context.runs.limits();
    RunRecord run;
    run.runId = Credentials::newSecret();
    run.objectId = account.objectId;
    run.level = world->getLevel();
    // The run carries the server's rating of its player, never the client's.
    run.rating = account.rating;
    run.score = world->getScore();
    run.timeMs = world->getTime();
    run.version = world->getVersion();
    // Packed by the verifier pool, unless it was stopping when the run came.
    run.world = prepared.storedRun.empty() ? RunText::pack(world->getWorldDataJson(), prepared.quotedRun)
                                           : prepared.storedRun;
    run.createdMs = context.clock();
    if (run.runId.empty()) return false;
    // The match the server handed out for this level: one run per ticket, no sooner than the run lasts.
    std::optional<MatchTicket> ticket;
    if (!context.store.takeTicket(account.objectId, run.level, ticket)) return false;
    const bool endedByOpponent = run.score < 3 && run.timeMs < limits.fullTimeMs;
    auto drop = [&peer](const char* why) {
        EventLog::note(peer, "dropped envelope 1102: %s", why);
        return true;
    };
    if (!ticket && (limits.matchSlackMs >= 0 || endedByOpponent)) return drop("no match ticket for its level");
    if (ticket && limits.matchSlackMs >= 0) {
        const int64_t length = endedByOpponent || run.score == 3 ? run.timeMs : limits.fullTimeMs;
        if (context.clock() - ticket->issuedMs < length - limits.matchSlackMs)
            return drop("sooner than its match lasts");
    }
    if (endedByOpponent && (ticket->opponentScore != 3 ||
                            std::abs(ticket->opponentTimeMs - run.timeMs) > limits.opponentEndSlackMs))
        return drop("ended where its opponent did not win");
    // A refused run is kept for the operator and goes no further: no reply (the client is told nothing
    // new), no opponent, no board, no pay.
    if (!prepared.refusal.empty()) {
        EventLog::note(peer, "refused the run of envelope 1102: %s", prepared.refusal.c_str());
        reply.runRefusal = prepared.refusal;
        return context.store.storeRefusedRun(run, prepared.refusal);
    }
    const bool stands = prepared.stands || !limits.verifier;
    run.verdict = stands ? kRunStands : "";
    // A run its opponent ended counts (the loss, the points' gold and rings) but is never an opponent.
    if (!endedByOpponent && !context.store.storeRun(run)) return false;
    reply.runStored = !endedByOpponent;
    if (stands) {
        // The result as the server sees it: a win is 3 points first, or more points than the opponent when
        // the clock ran out (a draw is lost; without a known opponent, so is a race that ran out of time).
        const bool won = !endedByOpponent && (run.score == 3 || (ticket && ticket->opponentScore < 3 &&
                                                                 run.score > ticket->opponentScore));
        UserData* profile = UserData::create();
        profile->fromJsonString(account.profile);
        // The server applies the rating change itself; a 1280 cannot move the rating.
        const int32_t delta =
            won ? MatchRules::winRating(run.level, account.rating) : MatchRules::lossRating(run.level);
        profile->setRating(std::max(0, account.rating + delta));
        profile->setUpdated(context.nextStamp(account));
        account.rating = profile->getRating();
        account.profile = profile->toJsonText();
        if (!context.store.saveProfile(account)) return false;
        // What this match may add to the next stored profile: its gold and rings.
        Earnings earned;
        if (!context.store.loadEarnings(account.objectId, earned)) return false;
        Earnings match = EarningRules::forMatch(run.level, run.score, run.rating, profile->getDoubleValue());
        match.rating = 0;
        match.money = MatchRules::matchGold(run.score, won, profile->getDoubleValue());
        earned.add(match);
        if (!context.store.saveEarnings(account.objectId, earned)) return false;
    }
    if (endedByOpponent) run.runId.clear();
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
