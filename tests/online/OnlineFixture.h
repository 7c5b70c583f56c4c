#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/LoopbackNetBackend.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

class UserData;
class UserDataProxy;
class SettingsProxy;
class LevelDataProxy;

// The game's online layer on the in-process network: the Facade with the settings, profile and level data
// proxies and the online commands, a temporary writable directory, and by default the real server protocol
// answering on the loopback (its own in-memory database). Tests may answer requests themselves instead.
class OnlineFixture : public testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    // Runs a few frames: the network's callbacks and the received messages arrive inside frames.
    void pump(int frames = 6);

    // The notifications seen since the last call, in order, as "name" (a listed subset).
    std::vector<std::string> takeSeen();
    bool saw(const std::string& name) const;

    // The envelopes the client sent on the newest channel, inflated.
    std::vector<std::string> sentEnvelopes() const;

    // Answers every envelope of the channel with the given envelopes (JSON texts) instead of the server.
    void answerChannelWith(std::function<std::vector<std::string>(const std::string& envelope)> answer);
    // Sends one server message (JSON text) to the client on the newest channel.
    void serverSends(const std::string& json);

    // Runs the whole first start: registration, login, channel, get-all.
    void connect();

    UserDataProxy* profile() const;
    SettingsProxy* settings() const;
    LevelDataProxy* levels() const;
    UserData* localProfile() const;

    std::shared_ptr<engine::LoopbackNetBackend> net;
    std::string writable;
    std::unique_ptr<SqlConnection> serverDb;
    std::unique_ptr<Store> serverStore;
    std::unique_ptr<CommandProcessor> server;
    ChannelState channel;
    std::vector<std::string> seen;
    std::vector<std::string> logLines;
};
