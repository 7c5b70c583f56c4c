#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "protocol/CommandId.h"
#include "server/pipeline/ChannelReply.h"
#include "server/pipeline/PreparedEnvelope.h"
#include "server/pipeline/ReplyCache.h"
#include "server/rules/RunValidator.h"
#include "server/storage/Store.h"

class BoardCache;
class CmdData;

// What the handlers work with on the store thread: the store, the run rules, the board size, the clock, the
// reply cache and the kept boards (all borrowed from the command processor).
struct HandlerContext {
    Store& store;
    const RunValidator& runs;
    int boardSize;
    const std::function<int64_t()>& clock;
    ReplyCache* replies;
    // The level boards' top rows this store thread read last (may be null).
    BoardCache* boards = nullptr;

    // The next revision stamp of the account's profile (the account keeps it).
    std::string nextStamp(AccountRecord& account) const { return stamp(account, clock()); }
    // The same at the time `nowMs`: the time and the account's next revision.
    static std::string stamp(AccountRecord& account, int64_t nowMs);
    // The compressed reply kept under `key`, or null.
    ReplyCache::Bytes cached(const std::string& key) const;
};

// The server's side of one channel command, in three steps: `prepare` (the checks that need no database; an
// I/O thread, concurrently with other envelopes), `execute` (the database; the store thread only), and the
// reply (the builders `execute` leaves in the reply, run on whichever thread sends them). A handler holds no
// state of its own: one of each serves every channel.
class CommandHandler {
public:
    virtual ~CommandHandler() = default;

    // The command it answers.
    virtual CommandId id() const = 0;
    // Checks of an authenticated-looking envelope that need no database. Nothing by default.
    virtual void prepare(PreparedEnvelope& prepared, const RunValidator& runs) const;
    // Runs the command for `account` (whose login the envelope proved); false when the database failed.
    virtual bool execute(HandlerContext& context, const PreparedEnvelope& prepared, CmdData& command,
                         AccountRecord& account, ChannelReply& reply, const std::string& peer) const = 0;
};
