// The server re-simulates every run before it stands: a run that stands is served, ranked and paid; a
// forged one is kept with its reason and goes no further; runs of older servers wait for verify-runs.
#include <fstream>
#include <functional>
#include <sstream>

#include "ProtocolFixture.h"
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

}  // namespace
