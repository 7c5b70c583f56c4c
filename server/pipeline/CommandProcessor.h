#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "server/pipeline/ReplyCache.h"
#include "server/rules/RunValidator.h"
#include "server/storage/Store.h"
#include "server/transport/AccessKeys.h"

class CmdData;

// What a channel connection has proven so far: the account its envelopes were accepted for.
struct ChannelState {
    std::string objectId;
};

// The answer to one login or registration request.
struct LoginReply {
    int status = 500;
    std::string body;
};

// A login or registration request read and checked before the database is asked: the secrets are drawn,
// their digests and the new account's profile made. Plain data, any thread.
struct PreparedLogin {
    // Set when the answer needs no database (refused or malformed requests).
    bool answered = false;
    LoginReply reply;
    bool registration = false;
    // Registration: the account to create. Login: the digest of the user id to look up.
    AccountRecord account;
    std::string uidHash;
    std::string tokenHash;
    // The body answered once the database agrees.
    std::string body;
};

// An envelope read and checked on an I/O thread, ready for the store thread.
struct PreparedEnvelope {
    PreparedEnvelope() = default;
    PreparedEnvelope(PreparedEnvelope&& other) noexcept;
    PreparedEnvelope& operator=(PreparedEnvelope&& other) noexcept;
    PreparedEnvelope(const PreparedEnvelope&) = delete;
    PreparedEnvelope& operator=(const PreparedEnvelope&) = delete;
    ~PreparedEnvelope();

    // The parsed envelope (retained; null when the text was not an envelope).
    CmdData* command = nullptr;
    // Its user id and token were not of a live login's form, or its command hash was wrong.
    bool rejected = false;
    std::string uidHash;
    std::string tokenHash;
    // Why the run of a 1102 may not be stored (empty when it may).
    std::string runProblem;
    // The run of a 1102 that may be stored, as the runs table keeps it (RunText::pack).
    std::string storedRun;
    // A 1102 whose run is still to be re-simulated (CommandProcessor::verify).
    bool needsVerification = false;
    // The re-simulation's verdict: the run stands, or why not (kept with the refused run).
    bool stands = false;
    std::string refusal;
};

// One reply still to be written: `build` makes its JSON text on whichever thread sends it (creating records:
// that thread needs an autorelease pool). Replies with the same non-empty `cacheKey` have the same text.
// A reply found in the reply cache comes `ready`: compressed already, with nothing to build.
struct PendingMessage {
    PendingMessage(std::function<std::string()> builder, std::string key = {})
        : build(std::move(builder)), cacheKey(std::move(key)) {}
    explicit PendingMessage(ReplyCache::Bytes compressed) : ready(std::move(compressed)) {}

    std::function<std::string()> build;
    std::string cacheKey;
    ReplyCache::Bytes ready;
};

// The answer to one envelope: the envelopes to send back (JSON texts, in order), and what went wrong.
struct ChannelReply {
    // The replies as texts, once `CommandProcessor::finish` has built them.
    std::vector<std::string> messages;
    // The replies as the store thread leaves them, in order.
    std::vector<PendingMessage> pending;
    // The envelope's user id and token did not match a live login (or its command hash was wrong).
    bool rejected = false;
    // The database failed; nothing of this envelope was kept.
    bool storageFailed = false;
};

// The game protocol on the server side: registration and login, and every command of the channel, on top of
// the store. Each request goes in three steps so that the store thread does little but SQL: `prepare…`
// (parsing, digests, run checks; any thread with an autorelease pool, concurrently), `execute…` (the
// database; the store thread only), and the replies' `build` (any thread with a pool). `login` and
// `envelope` run all three at once.
class CommandProcessor {
public:
    // Milliseconds since the epoch (a test may fix the clock).
    using Clock = std::function<int64_t()>;

    CommandProcessor(Store& store, AccessKeys keys, RunLimits runLimits = {}, int boardSize = 50,
                     Clock clock = {});

    // POST "/hollow-finch/login": the two headers and the body {"uid", "cmdHash"}.
    LoginReply login(const std::string& applicationId, const std::string& secretKey, const std::string& body);
    // The checks of a login request that need no database; any thread.
    PreparedLogin prepareLogin(const std::string& applicationId, const std::string& secretKey,
                               const std::string& body) const;
    // The database part of a login request; the store thread.
    LoginReply executeLogin(const PreparedLogin& login);

    // One inflated envelope from a channel; `peer` names the connection in log lines.
    ChannelReply envelope(ChannelState& channel, const std::string& text, const std::string& peer);
    // Parses an envelope and checks what needs no database; any thread with an autorelease pool.
    PreparedEnvelope prepare(const std::string& text, const std::string& peer) const;
    // Re-simulates the run of a prepared 1102 (milliseconds of CPU: off the I/O and store threads). Any
    // thread with an autorelease pool.
    void verify(PreparedEnvelope& prepared) const;
    // Runs a prepared envelope on the database; its replies are left pending. The store thread.
    ChannelReply execute(const PreparedEnvelope& prepared, ChannelState& channel, const std::string& peer);
    // Builds the pending replies into `messages`; any thread with an autorelease pool.
    static void finish(ChannelReply& reply);

    // True when the database answers.
    bool healthy();
    // The compressed replies shared with the server (borrowed; may be null): an opponent's reply found there
    // is handed out without reading the run from the database. Set before the processor is used.
    void setReplyCache(ReplyCache* cache) { _replies = cache; }
    ReplyCache* replyCache() const { return _replies; }
    // The store it works on (borrowed).
    Store& store() { return _store; }

private:
    bool authenticate(const PreparedEnvelope& prepared, AccountRecord& account);
    bool getAll(const AccountRecord& account, ChannelReply& reply);
    bool updateProfile(CmdData& command, AccountRecord& account, ChannelReply& reply,
                       const std::string& peer);
    bool rename(CmdData& command, AccountRecord& account, ChannelReply& reply, const std::string& peer);
    bool findOpponent(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                      const std::string& peer);
    bool storeRun(CmdData& command, const PreparedEnvelope& prepared, const AccountRecord& account,
                  ChannelReply& reply, const std::string& peer);
    bool topData(CmdData& command, const AccountRecord& account, ChannelReply& reply,
                 const std::string& peer);
    // The compressed reply kept under `key`, or null.
    ReplyCache::Bytes cached(const std::string& key) const;
    // The next revision stamp of the account's profile.
    std::string nextStamp(AccountRecord& account) const;

    Store& _store;
    AccessKeys _keys;
    RunValidator _runs;
    int _boardSize;
    Clock _clock;
    ReplyCache* _replies = nullptr;
};
