#pragma once

#include <functional>
#include <string>
#include <vector>

#include "server/pipeline/ReplyCache.h"

// One reply still to be written: `build` makes its JSON text on whichever thread sends it (creating records:
// that thread needs an autorelease pool). Replies with the same non-empty `cacheKey` have the same text.
// A reply found in the reply cache comes `ready`: compressed already, with nothing to build. A reply joined
// from parts compressed before has `join` too, which makes its compressed bytes (the same text as `build`'s)
// and is used instead; should it give nothing (a damaged part), `build` is.
struct PendingMessage {
    PendingMessage(std::function<std::string()> builder, std::string key = {},
                   std::function<std::string()> joiner = {})
        : build(std::move(builder)), join(std::move(joiner)), cacheKey(std::move(key)) {}
    explicit PendingMessage(ReplyCache::Bytes compressed) : ready(std::move(compressed)) {}

    std::function<std::string()> build;
    std::function<std::string()> join;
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
    // The run this envelope stored, or why its run was refused: counted once its batch is committed (a
    // rolled-back batch runs its envelopes again, and one that failed keeps nothing).
    bool runStored = false;
    std::string runRefusal;
};
