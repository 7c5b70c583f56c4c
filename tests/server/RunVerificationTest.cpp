// The server re-simulates every run before it stands: a run that stands is served, ranked and paid; a
// forged one is kept with its reason and goes no further; runs of older servers wait for verify-runs.
#include <fstream>
#include <functional>
#include <sstream>

#include "ProtocolFixture.h"
#include "protocol/LevelManifest.h"
#include "protocol/StampData.h"
#include "server/pipeline/RunAudit.h"
#include "server/pipeline/RunText.h"

namespace {

std::string seedRun(const char* file) {
    std::ifstream in(std::string(PENDULA_SEED_DIR) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The seed run of level 0 (3 points at 9.8 s), changed by `forge`.
std::string changed(const std::function<void(StampData&, StampData&)>& forge) {
    StampData* honest = StampData::create();
    honest->fromJsonText(seedRun("seed_0.json"));
    StampData* forged = StampData::create();
    forge(*honest, *forged);
    return forged->toJsonText();
}

// Copies `from` into `to` with every state's velocity tripled.
void tripled(StampData& from, StampData& to) {
    for (const auto& s : from.getStateStamps()) to.addStateStamp(s.time, s.position, 3.0f * s.velocity, s.angularVelocity);
    for (const auto& s : from.getRopeStamps()) to.addRopeStamp(s.time, s.origin, s.target);
    for (const auto& s : from.getForceStamps()) to.addForceStamp(s.time, s.force);
    for (const auto& s : from.getRopeLengthStamps()) to.addRopeLengthStamp(s.time, s.length);
    for (const auto& s : from.getStarStamps()) to.addStarStamp(s.time, s.type, s.name);
}

// Copies `from` into `to` with every rope shot at a point beside its anchor.
void ropesAtAir(StampData& from, StampData& to) {
    for (const auto& s : from.getStateStamps()) to.addStateStamp(s.time, s.position, s.velocity, s.angularVelocity);
    for (const auto& s : from.getRopeStamps())
        to.addRopeStamp(s.time, s.origin, s.isRelease() ? s.target : s.target + b2Vec2(0.5f, 0.5f));
    for (const auto& s : from.getForceStamps()) to.addForceStamp(s.time, s.force);
    for (const auto& s : from.getRopeLengthStamps()) to.addRopeLengthStamp(s.time, s.length);
    for (const auto& s : from.getStarStamps()) to.addStarStamp(s.time, s.type, s.name);
}

class RunVerification : public ProtocolFixture {
protected:
    void SetUp() override {
        ProtocolFixture::SetUp();
        std::string error;
        RunLimits limits;
        limits.levels = RunValidator::loadLevels(PENDULA_LEVEL_DIR, limits.maxLevel, error);
        limits.verifier = RunValidator::loadVerifier(PENDULA_LEVEL_DIR, error);
        ASSERT_NE(limits.verifier, nullptr) << error;
        processor = std::make_unique<CommandProcessor>(*store, AccessKeys(kAppId, kSecret, kShared), limits,
                                                       boardSize, [this]() { return now; });
    }

    // The opponent the server hands `player` on level 0: a player's run id, or the seed's name.
    std::string opponentOf(Player& player) {
        CmdData* ask = envelope(player, 1101);
        ask->setWorldData(world(0, 0, 0, 0, ""));
        std::vector<CmdData*> replies = send(player, ask);
        if (replies.size() != 1 || !replies[0]->getWorldData()) return "none";
        UserWorldData* found = replies[0]->getWorldData();
        return found->getUserData() && found->getUserData()->getObjectId().empty() ? "seed"
                                                                                   : found->getObjectId();
    }

    // Rows of a table.
    int64_t count(const std::string& sql) {
        SqlResult result = db->execute(sql);
        return result.ok && !result.rows.empty() && result.rows[0][0] ? std::stoll(*result.rows[0][0]) : -1;
    }

    // The rating a 1280 claiming a won match (30) is left with.
    int ratingAfterClaimingAWin(Player& player) {
        UserData* local = UserData::create();
        local->setRating(30);
        local->setMoney(80);
        CmdData* update = envelope(player, 1280);
        update->setUserData(local);
        std::vector<CmdData*> replies = send(player, update);
        return replies.size() == 1 && replies[0]->getUserData() ? replies[0]->getUserData()->getRating() : -1;
    }
};

TEST_F(RunVerification, OnlyARunThatStandsIsServedRankedAndPaid) {
    struct Case {
        const char* what;
        std::string run;
        bool stands;
    };
    const std::vector<Case> cases = {
        {"the seed run as recorded", seedRun("seed_0.json"), true},
        {"its velocities tripled", changed(tripled), false},
        {"its ropes shot beside the anchors", changed(ropesAtAir), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player runner = registerPlayer();
        Player other = registerPlayer();
        const int64_t refusedBefore = count("SELECT COUNT(*) FROM refused_runs");
        CmdData* run = envelope(runner, 1102);
        run->setWorldData(world(0, 3, 9800, 0, c.run));
        std::vector<CmdData*> replies = send(runner, run);
        // A refused run is answered as a run the old checks refused: not at all.
        ASSERT_EQ(replies.size(), c.stands ? 1u : 0u);
        EXPECT_EQ(count("SELECT COUNT(*) FROM refused_runs") - refusedBefore, c.stands ? 0 : 1);
        const std::string opponent = opponentOf(other);
        if (c.stands) {
            EXPECT_EQ(opponent, replies[0]->getWorldData()->getObjectId());
        } else {
            EXPECT_NE(opponent.find("seed"), std::string::npos) << opponent;
        }
        EXPECT_EQ(ratingAfterClaimingAWin(runner), c.stands ? 30 : 0);
        SqlResult best = db->execute("SELECT COUNT(*) FROM best_times WHERE object_id = ?", {runner.objectId});
        ASSERT_TRUE(best.ok);
        EXPECT_EQ(*best.rows[0][0], c.stands ? "1" : "0");
        // Every run served from now on is another player's (the next case starts afresh).
        ASSERT_TRUE(db->execute("DELETE FROM runs").ok);
    }
    SqlResult reasons = db->execute("SELECT reason FROM refused_runs ORDER BY created_ms");
    ASSERT_TRUE(reasons.ok);
    for (const SqlRow& row : reasons.rows) EXPECT_FALSE(row[0]->empty());
}

TEST_F(RunVerification, RunsOfAnOlderServerAreServedOnlyOnceVerifyRunsHasPassedThem) {
    Player honest = registerPlayer();
    Player forger = registerPlayer();
    Player asker = registerPlayer();
    // Runs stored before the server re-simulated runs: no verdict.
    auto oldRun = [this](const Player& owner, const std::string& runId, int rating, const std::string& text) {
        RunRecord run;
        run.runId = runId;
        run.objectId = owner.objectId;
        run.level = 0;
        run.rating = rating;
        run.score = 3;
        run.timeMs = 9800;
        run.version = 1;
        run.world = RunText::pack(text);
        run.createdMs = now;
        ASSERT_TRUE(store->storeRun(run));
        ASSERT_TRUE(db->execute("INSERT INTO best_times (object_id, level, time_ms, rating, run_id, achieved_ms)"
                                " VALUES (?, 0, 9800, ?, ?, 0)",
                                {owner.objectId, int64_t(rating), runId})
                        .ok);
    };
    oldRun(honest, "old-honest", 5, seedRun("seed_0.json"));
    oldRun(forger, "old-forged", 0, changed(tripled));
    EXPECT_EQ(opponentOf(asker), "seed");

    RunAudit audit;
    std::string error;
    ASSERT_TRUE(audit.run(*store, *RunValidator::loadVerifier(PENDULA_LEVEL_DIR, error), 1, error)) << error;
    EXPECT_EQ(audit.stand, 1u);
    EXPECT_EQ(audit.refused, 1u);
    EXPECT_EQ(opponentOf(asker), "old-honest");
    std::optional<RunRecord> forged;
    ASSERT_TRUE(store->findRun("old-forged", forged));
    ASSERT_TRUE(forged.has_value());
    EXPECT_NE(forged->verdict, kRunStands);
    EXPECT_FALSE(forged->verdict.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM best_times WHERE run_id = 'old-forged'"), 0);
    // A second pass finds nothing left to check.
    RunAudit again;
    ASSERT_TRUE(again.run(*store, *RunValidator::loadVerifier(PENDULA_LEVEL_DIR, error), 1, error));
    EXPECT_EQ(again.stand + again.refused, 0u);
}

// The run of seed_0_medium up to `endMs`, as the level screen records a match the opponent ended then.
std::string cutAt(int endMs) {
    StampData* whole = StampData::create();
    whole->fromJsonText(seedRun("seed_0_medium.json"));
    StampData* cut = StampData::create();
    const float end = static_cast<float>(endMs) / 1000.0f + 0.2f;
    for (const auto& s : whole->getStateStamps())
        if (s.time <= end) cut->addStateStamp(s.time, s.position, s.velocity, s.angularVelocity);
    for (const auto& s : whole->getRopeStamps())
        if (s.time <= end) cut->addRopeStamp(s.time, s.origin, s.target);
    for (const auto& s : whole->getForceStamps())
        if (s.time <= end) cut->addForceStamp(s.time, s.force);
    for (const auto& s : whole->getRopeLengthStamps())
        if (s.time <= end) cut->addRopeLengthStamp(s.time, s.length);
    for (const auto& s : whole->getStarStamps())
        if (s.time <= end) cut->addStarStamp(s.time, s.type, s.name);
    return cut->toJsonText();
}

// With the match clock: a 1102 needs the ticket of a 1101 for its level, and the run's length since.
class MatchTickets : public RunVerification {
protected:
    void SetUp() override {
        RunVerification::SetUp();
        std::string error;
        RunLimits limits;
        limits.levels = RunValidator::loadLevels(PENDULA_LEVEL_DIR, limits.maxLevel, error);
        limits.verifier = RunValidator::loadVerifier(PENDULA_LEVEL_DIR, error);
        limits.matchSlackMs = 1000;
        processor = std::make_unique<CommandProcessor>(*store, AccessKeys(kAppId, kSecret, kShared), limits,
                                                       boardSize, [this]() { return now; });
    }
    // Sends a 1102 of `json` claiming `score` at `timeMs` on level 0; whether it was taken.
    bool race(Player& player, int score, int timeMs, const std::string& json) {
        CmdData* run = envelope(player, 1102);
        run->setWorldData(world(0, score, timeMs, 0, json));
        return send(player, run).size() == 1;
    }
    void ask(Player& player, int level) {
        CmdData* pvp = envelope(player, 1101);
        pvp->setWorldData(world(level, 0, 0, 0, ""));
        ASSERT_EQ(send(player, pvp).size(), 1u);
    }
};

TEST_F(MatchTickets, ARunNeedsItsTicketAndItsLength) {
    const std::string won = seedRun("seed_0.json");  // 3 points at 9.8 s
    struct Case {
        const char* what;
        int askLevel;  // -1: no 1101
        int64_t waitMs;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"no opponent asked for", -1, 20000, false},
        {"an opponent on another level", 1, 20000, false},
        {"5 s after the opponent, for a 9.8-s race", 0, 5000, false},
        {"9 s after (the second of slack)", 0, 9000, true},
        {"a minute after", 0, 60000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player player = registerPlayer();
        if (c.askLevel >= 0) {
            // A player whose rating has opened the level asked about.
            setRating(player, LevelManifest::shipped().openingRating(c.askLevel));
            ask(player, c.askLevel);
        }
        now += c.waitMs;
        EXPECT_EQ(race(player, 3, 9800, won), c.taken);
        // One race per ticket.
        if (c.taken) EXPECT_FALSE(race(player, 3, 9800, won));
    }
}

TEST_F(MatchTickets, AMatchTheOpponentWonFirstCostsTheLossAndPaysThePoints) {
    // Ada's run (3 points at 9.8 s) stands and is the opponent of the next player.
    Player ada = registerPlayer();
    ask(ada, 0);
    now += 10000;
    ASSERT_TRUE(race(ada, 3, 9800, seedRun("seed_0.json")));
    struct Case {
        const char* what;
        int endMs;
        bool counts;
    };
    const std::vector<Case> cases = {
        {"ended where the opponent did not win", 8000, false},
        {"ended at the opponent's third point", 9800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Player bob = registerPlayer();
        setRating(bob, 100);
        ask(bob, 0);
        now += 10000;
        // The player model scored once by then.
        race(bob, 1, c.endMs, cutAt(c.endMs));
        // What stands after a 1280 claiming more: the server's loss, 10 gold and a ring for the point.
        UserData* local = UserData::create();
        local->setRating(130);
        local->setMoney(500);
        local->setRings(0, 3);
        CmdData* update = envelope(bob, 1280);
        update->setUserData(local);
        std::vector<CmdData*> replies = send(bob, update);
        ASSERT_EQ(replies.size(), 1u);
        UserData* stood = replies[0]->getUserData();
        EXPECT_EQ(stood->getRating(), c.counts ? 98 : 100);
        EXPECT_EQ(stood->getMoney(), c.counts ? 10 : 0);
        EXPECT_EQ(stood->getRings(0), c.counts ? 1 : 0);
        // The lost run is nobody's opponent: the server keeps no run of it.
        SqlResult runs = db->execute("SELECT COUNT(*) FROM runs WHERE object_id = ?", {bob.objectId});
        ASSERT_TRUE(runs.ok);
        EXPECT_EQ(*runs.rows[0][0], "0");
    }
}

}  // namespace
