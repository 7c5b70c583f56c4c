#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/ReplyCache.h"
#include "server/pipeline/StoreWorker.h"
#include "server/pipeline/VerifierPool.h"
#include "server/transport/AddressLimiter.h"
#include "server/transport/AsioNames.h"
#include "server/transport/ByteBudgets.h"
#include "server/transport/LoginLimiter.h"
#include "server/transport/ServerOptions.h"

class ChannelSession;
class HttpSession;

// What every session shares. Every I/O thread: the acceptor, the signals and the grace timer live on the
// server's own strand; the caps and the session lists are under `mutex`.
class WebHandler;

struct ServerState {
    using Strand = asio::strand<asio::io_context::executor_type>;

    ServerState(asio::io_context& context, const ServerOptions& serverOptions, StoreWorker& storeWorker,
                VerifierPool& verifierPool, WebHandler* webSite)
        : ioc(context),
          strand(asio::make_strand(context)),
          options(serverOptions),
          worker(storeWorker),
          verifiers(verifierPool),
          site(webSite),
          protocol(storeWorker.protocol()),
          limiter(serverOptions.maxConnections, serverOptions.maxConnectionsPerAddress),
          loginLimiter(serverOptions.loginLimits),
          addressBytes(serverOptions.addressBytesPerSecond, serverOptions.addressBurstBytes),
          accountBytes(serverOptions.accountBytesPerSecond, serverOptions.accountBurstBytes),
          ownCache(protocol.replyCache() ? 0 : serverOptions.replyCacheBytes),
          cache(protocol.replyCache() ? *protocol.replyCache() : ownCache),
          acceptor(strand),
          signals(strand, SIGTERM, SIGINT),
          grace(strand),
          sweep(strand) {}

    // Lets the I/O loop run out once a shutdown has nothing left to answer; any thread.
    void maybeFinish();
    // The store queue of the next request that belongs to no channel.
    size_t nextLane() { return lanes.fetch_add(1, std::memory_order_relaxed); }
    // One compressed reply: from the cache when it has one under the reply's key.
    ReplyCache::Bytes compressed(const PendingMessage& message);

    asio::io_context& ioc;
    Strand strand;
    // A copy: the caller may change or drop its own while the server runs (a test sets up the next one).
    const ServerOptions options;
    StoreWorker& worker;
    VerifierPool& verifiers;
    // The pages, the console and the metrics (borrowed; null serves none of them).
    WebHandler* site;
    // The rules for the steps that need no database (borrowed, used concurrently through const methods).
    const CommandProcessor& protocol;
    std::mutex mutex;
    AddressLimiter limiter;
    LoginLimiter loginLimiter;
    // Inflated envelope bytes per remote address and per account.
    ByteBudgets addressBytes;
    ByteBudgets accountBytes;
    std::map<HttpSession*, std::weak_ptr<HttpSession>> httpSessions;
    std::map<ChannelSession*, std::weak_ptr<ChannelSession>> channels;
    // Channels in the order they opened, while they may still have no live login (the front is pruned of
    // the closed and the logged-in as it is read): when the channels are at their cap, the oldest of these
    // makes room for a new one.
    std::deque<std::weak_ptr<ChannelSession>> unauthenticated;
    // The processors' reply cache when they have one (so that they can hand out what is kept), else our own.
    ReplyCache ownCache;
    ReplyCache& cache;
    tcp::acceptor acceptor;
    asio::signal_set signals;
    asio::steady_timer grace;
    // Closes the channels silent for longer than the idle time, a few times per idle time: one timer for
    // the server instead of one per channel.
    asio::steady_timer sweep;
    std::atomic<bool> stopping{false};
    // Requests handed to the worker and not yet answered.
    std::atomic<size_t> inFlight{0};
    std::atomic<size_t> lanes{0};
    // Bytes of unfinished channel messages held in all.
    std::atomic<size_t> partialBytes{0};
};
