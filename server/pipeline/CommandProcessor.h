#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "server/pipeline/BoardCache.h"
#include "server/pipeline/ChannelReply.h"
#include "server/pipeline/CommandHandler.h"
#include "server/pipeline/LoginHandler.h"
#include "server/pipeline/PreparedEnvelope.h"
#include "server/pipeline/PreparedLogin.h"
#include "server/pipeline/ReplyCache.h"
#include "server/rules/AccessKeys.h"
#include "server/rules/RunValidator.h"
#include "server/storage/Store.h"

class CmdData;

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
    // It stays where it is made: its login handler borrows its keys and clock.
    CommandProcessor(const CommandProcessor&) = delete;
    CommandProcessor& operator=(const CommandProcessor&) = delete;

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
    // `known` (the channel's, when given) saves the credentials' digests while they stay the same.
    PreparedEnvelope prepare(const std::string& text, const std::string& peer,
                             KnownCredentials* known = nullptr) const;
    // Re-simulates the run of a prepared 1102 (milliseconds of CPU: off the I/O and store threads). Any
    // thread with an autorelease pool.
    void verify(PreparedEnvelope& prepared) const;
    // Runs a prepared envelope on the database; its replies are left pending. The store thread.
    ChannelReply execute(const PreparedEnvelope& prepared, ChannelState& channel, const std::string& peer);
    // Builds the pending replies into `messages`; any thread with an autorelease pool.
    static void finish(ChannelReply& reply);
    // Counts what the envelope did to the runs (stored, refused), once its batch is committed.
    static void countCommitted(const ChannelReply& reply);

    // The answer to an envelope of `commandId` whose changes could not be stored (a failed commit, a full
    // disk): the same command id with the error "try again".
    static std::string tryAgain(int32_t commandId);

    // True when the database answers.
    bool healthy();
    // The compressed replies shared with the server (borrowed; may be null): an opponent's reply found there
    // is handed out without reading the run from the database. Set before the processor is used.
    void setReplyCache(ReplyCache* cache) { _replies = cache; }
    ReplyCache* replyCache() const { return _replies; }
    // The store it works on (borrowed).
    Store& store() { return _store; }

private:
    // Finds the account whose live login the envelope carries: from what the channel proved before when the
    // account's token generation and revision have not moved since, from the database otherwise. False when
    // no live login matches (or the database failed).
    bool authenticate(const PreparedEnvelope& prepared, ChannelState& channel, AccountRecord& account);
    // The handler of command `id`, or null for an unknown command.
    const CommandHandler* handlerFor(int32_t id) const;

    Store& _store;
    AccessKeys _keys;
    RunValidator _runs;
    int _boardSize;
    Clock _clock;
    ReplyCache* _replies = nullptr;
    // The level boards as this processor's store thread last read them.
    BoardCache _boards;
    LoginHandler _login;
    // One handler per channel command, by id (made once; used by every thread through const methods).
    std::map<int32_t, std::unique_ptr<CommandHandler>> _handlers;
};
