#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/AccessKeys.h"
#include "server/RunValidator.h"

class CmdData;
class Store;
struct AccountRecord;

// What a channel connection has proven so far: the account its envelopes were accepted for.
struct ChannelState {
    std::string objectId;
};

// The answer to one login or registration request.
struct LoginReply {
    int status = 500;
    std::string body;
};

// The answer to one envelope: the envelopes to send back (JSON texts, in order), and what went wrong.
struct ChannelReply {
    std::vector<std::string> messages;
    // The envelope's user id and token did not match a live login (or its command hash was wrong).
    bool rejected = false;
    // The database failed; nothing of this envelope was kept.
    bool storageFailed = false;
};

// The game protocol on the server side: registration and login, and every command of the channel, on top of
// the store. It reads and writes the game's own records (CmdData, UserData, UserWorldData, StampData), so it
// runs on the one thread that owns them (the store worker), which drains the autorelease pool.
class CommandProcessor {
public:
    // Milliseconds since the epoch (a test may fix the clock).
    using Clock = std::function<int64_t()>;

    CommandProcessor(Store& store, AccessKeys keys, RunLimits runLimits = {}, int boardSize = 50,
                     Clock clock = {});

    // POST "/hollow-finch/login": the two headers and the body {"uid", "cmdHash"}.
    LoginReply login(const std::string& applicationId, const std::string& secretKey, const std::string& body);
    // One inflated envelope from a channel; `peer` names the connection in log lines.
    ChannelReply envelope(ChannelState& channel, const std::string& text, const std::string& peer);
    // True when the database answers.
    bool healthy();
    // The store it works on (borrowed).
    Store& store() { return _store; }

private:
    bool authenticate(CmdData& command, AccountRecord& account);
    bool getAll(const AccountRecord& account, ChannelReply& reply);
    bool updateProfile(CmdData& command, AccountRecord& account, ChannelReply& reply,
                       const std::string& peer);
    bool rename(CmdData& command, AccountRecord& account, ChannelReply& reply, const std::string& peer);
    bool findOpponent(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                      const std::string& peer);
    bool storeRun(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                  const std::string& peer);
    bool topData(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                 const std::string& peer);
    // The next revision stamp of the account's profile.
    std::string nextStamp(AccountRecord& account);

    Store& _store;
    AccessKeys _keys;
    RunValidator _runs;
    int _boardSize;
    Clock _clock;
};
