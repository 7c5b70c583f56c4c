// A fresh server with the shipped seed runs: each player gets the seed run closest to their rating, so a
// new player (rating 0) races the beginner's run on every level.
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

TEST_F(SeedOpponents, ANewPlayerRacesTheBeginnersRunOnEveryLevel) {
    Player newcomer = registerPlayer();
    for (int level : SeedRuns::defaultLevels()) {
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
        Player ann = registerPlayer();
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
        {1060, 2, "fast"},  {1000, 2, "medium"}, {0, 2, "beginner"},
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
