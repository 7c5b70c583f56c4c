/*
 * Ends a shutdown once no request is in flight and no session is listed, and turns a pending reply
 * into compressed bytes, keeping those with a cache key for reuse.
 */
#include "server/transport/ServerState.h"

#include "server/pipeline/ReplyCompression.h"

void ServerState::maybeFinish() {
    if (!stopping || inFlight > 0) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!channels.empty() || !httpSessions.empty()) return;
    }
    // Nothing is left to answer: let the I/O loop run out.
    asio::post(strand, [this]() {
        error_code ignored;
        signals.cancel(ignored);
        grace.cancel();
        sweep.cancel();
    });
}

ReplyCache::Bytes ServerState::compressed(const PendingMessage& message) {
    if (message.ready) return message.ready;
    auto make = [&]() {
        std::string bytes = message.join ? message.join() : std::string();
        // Without `join`, or when it gives nothing, the reply is built and deflated from scratch.
        if (bytes.empty()) bytes = ReplyCompression::compress(message.build(), options.replyCompression);
        return std::make_shared<const std::string>(std::move(bytes));
    };
    if (message.cacheKey.empty()) return make();
    if (ReplyCache::Bytes kept = cache.find(message.cacheKey)) return kept;
    auto bytes = make();
    cache.put(message.cacheKey, bytes);
    return bytes;
}
