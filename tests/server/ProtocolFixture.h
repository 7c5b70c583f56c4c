#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/StoreWorker.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

// A command processor on a private in-memory database with the seed runs of levels 0 to 2, a clock the test
// moves, and players registered through the real login requests. With PENDULA_TEST_POSTGRES set (by
// tests/server/with_postgres.sh) it works on that PostgreSQL database instead, emptied for every test, and
// the envelopes and the registration go through a store thread, in pipelined batches as in the server.
class ProtocolFixture : public testing::Test {
protected:
    static constexpr const char* kAppId = "A02E3D0A-F36C-4D63-B201-D24F7682B27C";
    static constexpr const char* kSecret = "C3575FF3-E3C1-46C7-AFE2-D774B3800D55";
    static constexpr const char* kShared = "gnUUH-rimS-b3hn";

    struct Player {
        std::string uid;
        std::string token;
        std::string objectId;
        ChannelState channel;
    };

    void SetUp() override {
        std::string error;
        const char* postgres = std::getenv("PENDULA_TEST_POSTGRES");
        db = ConnectionFactory::open(postgres ? postgres : ":memory:", error);
        ASSERT_TRUE(db) << error;
        if (postgres) {
            ASSERT_TRUE(db->execute("DROP SCHEMA public CASCADE").ok);
            ASSERT_TRUE(db->execute("CREATE SCHEMA public").ok);
        }
        store = std::make_unique<Store>(*db);
        ASSERT_TRUE(store->migrate(error)) << error;
        ASSERT_TRUE(SeedRuns::plant(*store, {0, 1, 2}, "", false, error)) << error;
        // The level bounds of the scenes the server ships, as pendula-server reads them.
        RunLimits limits;
        limits.levels = RunValidator::loadLevels(PENDULA_LEVEL_DIR, limits.maxLevel, error);
        ASSERT_FALSE(limits.levels.empty());
        processor = std::make_unique<CommandProcessor>(*store, AccessKeys(kAppId, kSecret, kShared), limits,
                                                       boardSize, [this]() { return now; });
        if (postgres) worker = std::make_unique<StoreWorker>(*processor);
    }

    void TearDown() override {
        worker.reset();
        engine::AutoreleasePool::shared().drain();
    }

    // Runs `work` on the store thread when there is one (and waits for its batch), else right here;
    // `channel` is the one it works for, if any.
    void onStore(const std::function<bool()>& work, ChannelState* channel = nullptr) {
        if (!worker) {
            work();
            return;
        }
        std::promise<void> finished;
        StoreWorker::Task task;
        task.work = [&work](CommandProcessor&) { return work(); };
        // As the server's channels do: a rolled-back run's account is read again.
        if (channel) task.retry = [channel]() { channel->account.reset(); };
        task.done = [&finished](bool committed) {
            EXPECT_TRUE(committed);
            finished.set_value();
        };
        ASSERT_TRUE(worker->submit(std::move(task)));
        finished.get_future().wait();
    }

    LoginReply loginRequest(const std::string& body) {
        LoginReply reply;
        onStore([&]() {
            reply = processor->login(kAppId, kSecret, body);
            return reply.status != 503;
        });
        return reply;
    }

    static std::string loginBody(const std::string& uid, const std::string& key = kShared) {
        return "{\"uid\":\"" + uid + "\", \"cmdHash\":\"Xy12Ab90:" + key + "\"}";
    }

    // Registers a new account and logs it in, as the client does.
    Player registerPlayer() {
        Player player;
        LoginReply registered = loginRequest(loginBody("-1"));
        EXPECT_EQ(registered.status, 200);
        player.uid = field(registered.body, "uid");
        LoginReply logged = loginRequest(loginBody(player.uid));
        EXPECT_EQ(logged.status, 200);
        player.token = field(logged.body, "token");
        std::vector<CmdData*> replies = send(player, 1000);
        EXPECT_EQ(replies.size(), 1u);
        if (!replies.empty() && replies[0]->getUserData())
            player.objectId = replies[0]->getUserData()->getObjectId();
        return player;
    }

    // An envelope of `id` from `player`, with the proof fields the client fills in.
    CmdData* envelope(const Player& player, int id) {
        CmdData* command = CmdData::create();
        command->setCommand_id(id);
        command->setCmdHash(std::string("abcd1234:") + kShared);
        command->setUid(player.uid);
        command->setToken(player.token);
        return command;
    }

    // Sends the envelope and reads back the replies; `rejected` tells whether the login was refused.
    std::vector<CmdData*> send(Player& player, CmdData* command, bool* rejected = nullptr) {
        return sendText(player, command->toJsonText(), rejected);
    }
    std::vector<CmdData*> send(Player& player, int id) { return send(player, envelope(player, id)); }

    std::vector<CmdData*> sendText(Player& player, const std::string& text, bool* rejected = nullptr) {
        ChannelReply reply;
        onStore([&]() {
            reply = processor->envelope(player.channel, text, "test");
            return !reply.storageFailed;
        }, &player.channel);
        EXPECT_FALSE(reply.storageFailed);
        if (rejected) *rejected = reply.rejected;
        std::vector<CmdData*> out;
        for (const std::string& message : reply.messages) {
            CmdData* received = CmdData::create();
            received->fromJsonString(message);
            out.push_back(received);
        }
        return out;
    }

    // Gives the player `rating` as if their matches had earned it (straight into the store).
    void setRating(const Player& player, int rating) {
        editStored(player, [rating](UserData& profile) { profile.setRating(rating); });
    }

    // Changes the player's stored profile straight in the store (what earlier matches left there).
    void editStored(const Player& player, const std::function<void(UserData&)>& edit) {
        std::optional<AccountRecord> account;
        ASSERT_TRUE(store->findAccount(player.objectId, account));
        ASSERT_TRUE(account.has_value());
        UserData* profile = UserData::create();
        profile->fromJsonString(account->profile);
        edit(*profile);
        account->rating = profile->getRating();
        account->revision += 1;
        account->updated = "set." + std::to_string(account->revision);
        profile->setUpdated(account->updated);
        account->profile = profile->toJsonText();
        ASSERT_TRUE(store->saveProfile(*account));
    }

    // A run that passes the server's checks: `score` scoring stamps, the last at `timeMs`.
    static std::string runText(int score, int timeMs);
    // The world data of a 1102 envelope.
    static UserWorldData* world(int level, int score, int timeMs, int rating, const std::string& json);

    // A string member of a JSON object text.
    static std::string field(const std::string& json, const char* key);

    int64_t now = 1700000000000;
    int boardSize = 3;
    std::unique_ptr<SqlConnection> db;
    std::unique_ptr<Store> store;
    std::unique_ptr<CommandProcessor> processor;
    // PostgreSQL only: the store thread the envelopes go through.
    std::unique_ptr<StoreWorker> worker;
};
