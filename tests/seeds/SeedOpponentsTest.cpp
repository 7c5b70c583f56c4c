// A fresh server with the shipped seed runs: each player gets the seed run closest to their rating, so a
// player who has just opened a level (at its opening rating) races the beginner's run there; a level the
// rating has not opened has no opponent at all.
#include <optional>
#include <string>

#include "protocol/LevelManifest.h"
#include "tests/server/ProtocolFixture.h"

namespace {

class SeedOpponents : public ProtocolFixture {
protected:
    void SetUp() override {
        ProtocolFixture::SetUp();
        // As an existing server started with --replace-seeds.
        std::string error;
        ASSERT_TRUE(SeedRuns::plant(*store, SeedRuns::defaultLevels(), PENDULA_SEED_DIR, true, error)) << error;
    }

    // Gives the player `rating`, as earlier matches would have (straight into the store).
    void rate(const Player& player, int rating) {
        std::optional<AccountRecord> account;
        ASSERT_TRUE(store->findAccount(player.objectId, account));
        ASSERT_TRUE(account.has_value());
        UserData* profile = UserData::create();
        profile->fromJsonString(account->profile);
        profile->setRating(rating);
        account->rating = rating;
        account->revision += 1;
        account->updated = "rated." + std::to_string(account->revision);
        profile->setUpdated(account->updated);
        account->profile = profile->toJsonText();
        ASSERT_TRUE(store->saveProfile(*account));
    }

    // The opponent the server hands `player` on `level`.
    UserWorldData* ask(Player& player, int level) {
        CmdData* command = envelope(player, 1101);
        UserWorldData* asked = UserWorldData::create();
        asked->setLevel(level);
        asked->setVersion(1);
        command->setWorldData(asked);
        std::vector<CmdData*> replies = send(player, command);
        if (replies.size() != 1 || replies[0]->getCommand_id() != 2102) return nullptr;
        return replies[0]->getWorldData();
    }
};

TEST_F(SeedOpponents, APlayerWhoHasJustOpenedALevelRacesTheBeginnersRun) {
    Player newcomer = registerPlayer();
    for (int level : SeedRuns::defaultLevels()) {
        rate(newcomer, LevelManifest::shipped().openingRating(level));
        UserWorldData* opponent = ask(newcomer, level);
        ASSERT_NE(opponent, nullptr) << "level " << level;
        EXPECT_EQ(opponent->getObjectId(), "seed" + std::to_string(level) + "_beginner");
        EXPECT_GE(opponent->getTime(), 90000) << "level " << level;
        EXPECT_EQ(opponent->getScore(), 3);
        ASSERT_NE(opponent->getUserData(), nullptr);
        EXPECT_EQ(opponent->getUserData()->getName(), "Rookie");
        EXPECT_FALSE(opponent->getWorldDataJson().empty());
    }
}

TEST_F(SeedOpponents, EachPlayerMeetsTheBeginnersRunsInTurn) {
    for (int level : SeedRuns::defaultLevels()) {
        std::vector<std::string> beginners;
        for (const LevelSeed& seed : LevelManifest::shipped().level(level)->seeds)
            if (seed.grade == "beginner") beginners.push_back(seed.name);
        ASSERT_FALSE(beginners.empty()) << "level " << level;
        const int opens = LevelManifest::shipped().openingRating(level);
        Player ann = registerPlayer();
        rate(ann, opens);
        std::vector<std::string> met, ids;
        for (size_t round = 0; round < 2 * beginners.size(); ++round) {
            UserWorldData* opponent = ask(ann, level);
            ASSERT_NE(opponent, nullptr) << "level " << level;
            ASSERT_NE(opponent->getUserData(), nullptr);
            met.push_back(opponent->getUserData()->getName());
            ids.push_back(opponent->getObjectId());
        }
        // Every beginner's run once, in the manifest's order, then round again.
        for (size_t i = 0; i < met.size(); ++i) {
            EXPECT_EQ(met[i], beginners[i % beginners.size()]) << "level " << level << " match " << i;
            EXPECT_EQ(ids[i], ids[i % beginners.size()]) << "level " << level << " match " << i;
        }
        // Turns are the player's own: someone new starts from the first.
        Player bob = registerPlayer();
        rate(bob, opens);
        UserWorldData* first = ask(bob, level);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->getObjectId(), "seed" + std::to_string(level) + "_beginner");
    }
}

TEST_F(SeedOpponents, StrongerPlayersMeetFasterRuns) {
    struct Case {
        int rating, level;
        const char* grade;
    };
    const Case cases[] = {
        {190, 0, "medium"}, {5000, 0, "fast"}, {500, 1, "beginner"}, {610, 1, "medium"},
        {1060, 2, "fast"},  {1000, 2, "medium"}, {800, 2, "beginner"},
    };
    Player player = registerPlayer();
    for (const Case& c : cases) {
        rate(player, c.rating);
        UserWorldData* opponent = ask(player, c.level);
        ASSERT_NE(opponent, nullptr) << c.rating;
        EXPECT_EQ(opponent->getObjectId(), "seed" + std::to_string(c.level) + "_" + c.grade)
            << "rating " << c.rating << " on level " << c.level;
    }
}

// The game keeps a level's page locked below its opening rating; the server holds to the same table: no
// opponent, and so no ticket that a run could be paid on, until the rating reaches it.
TEST_F(SeedOpponents, ALevelTheRatingHasNotOpenedHasNoOpponentAndNoTicket) {
    Player player = registerPlayer();
    for (int level : SeedRuns::defaultLevels()) {
        const int opens = LevelManifest::shipped().openingRating(level);
        if (opens == 0) continue;
        SCOPED_TRACE("level " + std::to_string(level));
        for (int below : {0, opens - 1}) {
            rate(player, below);
            EXPECT_EQ(ask(player, level), nullptr) << "rating " << below;
            std::optional<MatchTicket> ticket;
            ASSERT_TRUE(store->takeTicket(player.objectId, level, ticket));
            EXPECT_FALSE(ticket.has_value()) << "rating " << below;
        }
        rate(player, opens);
        UserWorldData* opponent = ask(player, level);
        ASSERT_NE(opponent, nullptr);
        EXPECT_EQ(opponent->getLevel(), level);
        std::optional<MatchTicket> ticket;
        ASSERT_TRUE(store->takeTicket(player.objectId, level, ticket));
        EXPECT_TRUE(ticket.has_value());
    }
}

TEST_F(SeedOpponents, PlantingWithoutReplacingKeepsTheGradedSeeds) {
    std::vector<SeedRecord> before;
    ASSERT_TRUE(store->findSeeds(1, before));
    std::string error;
    ASSERT_TRUE(SeedRuns::plant(*store, {1}, "", false, error)) << error;
    std::vector<SeedRecord> after;
    ASSERT_TRUE(store->findSeeds(1, after));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(after[0].runId, before[0].runId);
    // Replacing with a directory without graded runs leaves the one scripted seed.
    ASSERT_TRUE(SeedRuns::plant(*store, {1}, "", true, error)) << error;
    ASSERT_TRUE(store->findSeeds(1, after));
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].runId, "seed1");
}

}  // namespace
