#include "server/pipeline/handlers/FindOpponentHandler.h"

#include "protocol/CmdData.h"
#include "protocol/LevelManifest.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/Replies.h"
#include "server/pipeline/RunText.h"
#include "server/metrics/EventLog.h"

bool FindOpponentHandler::execute(HandlerContext& context, const PreparedEnvelope& /*prepared*/,
                                  CmdData& command, AccountRecord& account, ChannelReply& reply,
                                  const std::string& peer) const {
    UserWorldData* asked = command.getWorldData();
    if (!asked || asked->getLevel() < 0 || asked->getLevel() > context.runs.limits().maxLevel) {
        EventLog::note(peer, "dropped envelope 1101 without a valid level");
        return true;
    }
    const int32_t level = asked->getLevel();
    // A level the account's rating has not opened has no match (the game keeps its page locked by the same
    // opening rating): no opponent, so no ticket and no run that could pay.
    if (account.rating < LevelManifest::shipped().openingRating(level)) {
        EventLog::note(peer, "no opponent on level %d: not open at rating %d", level, account.rating);
        return true;
    }
    // The player's ticket for this level: the 1102 that follows is checked against it.
    auto ticket = [&](const std::string& runId, int32_t score, int32_t timeMs) {
        MatchTicket issued;
        issued.opponentRun = runId;
        issued.opponentScore = score;
        issued.opponentTimeMs = timeMs;
        issued.issuedMs = context.clock();
        return context.store.issueTicket(account.objectId, level, issued);
    };
    // The run's text (about 100 KB) is read only when its reply is not in the cache already. Should the run
    // be replaced between the two reads, the second pass reads everything at once.
    for (bool withWorld : {false, true}) {
        std::optional<RunRecord> run;
        std::string profile;
        if (!context.store.nearestRun(level, account.objectId, account.rating, run, profile, withWorld))
            return false;
        if (!run) break;
        if (!ticket(run->runId, run->score, run->timeMs)) return false;
        // The same run with what others see of its owner is the same reply for everyone: it may be cached
        // (an owner's gold or revision changing does not make a new entry; a new name or rating does).
        std::string key = "run:" + run->runId + "|" + Replies::publicProfileText(profile);
        if (ReplyCache::Bytes kept = context.cached(key)) {
            reply.pending.emplace_back(std::move(kept));
            return true;
        }
        if (!withWorld) {
            std::optional<std::string> world;
            if (!context.store.runWorld(run->runId, world)) return false;
            if (!world) continue;
            run->world = std::move(*world);
        }
        auto found = std::make_shared<RunRecord>(std::move(*run));
        const int32_t id = wireId(CommandId::MatchFound);
        reply.pending.push_back({RunText::builder(id, level, found, profile), std::move(key),
                                 RunText::joiner(id, level, found, profile)});
        return true;
    }
    // No player's run: a seed, the next in turn of those at the player's rating (beginners meet each
    // beginner's run before the first comes again).
    std::string lastSeed;
    if (!context.store.lastSeed(account.objectId, level, lastSeed)) return false;
    for (bool withWorld : {false, true}) {
        std::optional<SeedRecord> seed;
        if (!context.store.findSeed(level, account.rating, seed, withWorld, lastSeed)) return false;
        if (!seed) break;
        if (!ticket(seed->runId, seed->score, seed->timeMs)) return false;
        if (!context.store.setLastSeed(account.objectId, level, seed->runId)) return false;
        std::string key = "seed:" + std::to_string(level) + "|" + seed->runId;
        if (ReplyCache::Bytes kept = context.cached(key)) {
            reply.pending.emplace_back(std::move(kept));
            return true;
        }
        if (!withWorld) {
            std::optional<std::string> world;
            if (!context.store.seedWorld(level, seed->runId, world)) return false;
            if (!world) continue;
            seed->world = std::move(*world);
        }
        auto found = std::make_shared<SeedRecord>(std::move(*seed));
        reply.pending.push_back({[level, found]() {
                                     UserWorldData* world = UserWorldData::create();
                                     world->setLevel(level);
                                     world->setTime(found->timeMs);
                                     world->setScore(found->score);
                                     world->setRating(found->rating);
                                     world->setVersion(1);
                                     world->setWorldDataJson(found->world);
                                     world->setObjectId(found->runId);
                                     UserData* player = UserData::create();
                                     player->setName(found->name);
                                     player->setRating(found->rating);
                                     world->setUserData(player);
                                     return Replies::matchFound(world);
                                 },
                                 std::move(key)});
        return true;
    }
    EventLog::note(peer, "no opponent on level %d", level);
    return true;
}
