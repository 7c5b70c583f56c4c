#include "server/transport/GameServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "server/transport/AddressLimiter.h"
#include "server/transport/AsioNames.h"
#include "server/transport/ChannelSession.h"
#include "server/transport/ConnectionSlot.h"
#include "server/transport/HttpSession.h"
#include "server/transport/ServerState.h"
#include "server/metrics/Metrics.h"
#include "server/metrics/EventLog.h"

class GameServer::Impl {
public:
    Impl(const ServerOptions& options, StoreWorker& worker, VerifierPool& verifiers, WebHandler* site)
        : state(ioc, options, worker, verifiers, site) {}

    // Handlers the grace period left waiting hold sessions that take themselves out of `state` when they go:
    // they go here, while `state` stands, not in the context's destructor after it.
    ~Impl() { ioc.abandonHandlers(); }

    // Accepts the next connection onto a strand of its own; the handler runs on the server's strand.
    void accept() {
        state.acceptor.async_accept(asio::make_strand(ioc), [this](error_code ec, tcp::socket socket) {
            if (state.stopping) return;
            if (ec) {
                engine::log("accept failed: %s", ec.message().c_str());
                if (ec == asio::error::no_descriptors) {
                    // Out of file descriptors: give the open connections a moment to end.
                    auto retry =
                        std::make_shared<asio::steady_timer>(state.strand, std::chrono::milliseconds(100));
                    retry->async_wait([this, retry](error_code) { accept(); });
                    return;
                }
                return accept();
            }
            error_code addressError;
            const auto remote = socket.remote_endpoint(addressError);
            const std::string address = addressError ? std::string("unknown") : remote.address().to_string();
            std::string key = AddressLimiter::keyOf(address);
            bool admitted = false;
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                admitted = state.limiter.acquire(key);
            }
            if (!admitted) {
                EventLog::note(address, "refused a connection: connection cap reached");
                ServerMetrics::instance().refusal("connection_cap");
                socket.close(addressError);
            } else {
                // Answers go out as soon as they are written, not held back to be merged with the next one.
                socket.set_option(tcp::no_delay(true), addressError);
                auto slot = std::make_shared<ConnectionSlot>(state, address, std::move(key));
                auto session = std::make_shared<HttpSession>(std::move(socket), std::move(slot), state);
                session->enlist();
                asio::dispatch(session->executor(), [session]() { session->start(); });
            }
            accept();
        });
    }

    // On the server's strand.
    void beginShutdown() {
        if (state.stopping) return;
        state.stopping = true;
        std::vector<std::shared_ptr<ChannelSession>> channels;
        std::vector<std::shared_ptr<HttpSession>> sessions;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            for (auto& entry : state.channels) {
                if (auto channel = entry.second.lock()) channels.push_back(std::move(channel));
            }
            for (auto& entry : state.httpSessions) {
                if (auto session = entry.second.lock()) sessions.push_back(std::move(session));
            }
        }
        engine::log("Shutting down: answering what was taken, then closing %zu channels", channels.size());
        error_code ignored;
        state.acceptor.close(ignored);
        for (auto& channel : channels) {
            asio::post(channel->executor(), [channel]() { channel->beginShutdown(); });
        }
        for (auto& session : sessions) {
            asio::post(session->executor(), [session]() { session->beginShutdown(); });
        }
        state.grace.expires_after(std::chrono::milliseconds(state.options.shutdownGraceMs));
        state.grace.async_wait([this](error_code ec) {
            if (ec) return;
            engine::log("Shutdown grace period over: closing what is left");
            ioc.stop();
        });
        state.maybeFinish();
    }

    // Closes the channels silent for longer than the idle time, a few times per idle time: one timer for
    // the server instead of one per channel. On the server's strand.
    void sweepIdleChannels() {
        const std::chrono::seconds idle(state.options.idleSeconds);
        // Often enough for the login and message times too.
        const std::chrono::seconds shortest(
            std::min({state.options.idleSeconds, state.options.authSeconds, state.options.messageSeconds}));
        state.sweep.expires_after(std::max<std::chrono::milliseconds>(std::chrono::milliseconds(250), shortest / 4));
        state.sweep.async_wait([this, idle](error_code ec) {
            if (ec || state.stopping) return;
            std::vector<std::shared_ptr<ChannelSession>> open;
            {
                std::lock_guard<std::mutex> lock(state.mutex);
                for (auto& entry : state.channels) {
                    if (auto channel = entry.second.lock()) open.push_back(std::move(channel));
                }
            }
            const auto now = std::chrono::steady_clock::now();
            EventLog::instance().flush(now);
            for (auto& channel : open) {
                asio::post(channel->executor(),
                           [channel, now, idle]() { channel->closeIfOverdue(now, idle); });
            }
            sweepIdleChannels();
        });
    }

    struct Context : asio::io_context {
        void abandonHandlers() { shutdown(); }
    };

    // The I/O threads run one context; each connection's handlers are serialised by its strand.
    Context ioc;
    ServerState state;
    uint16_t port = 0;
};

GameServer::GameServer(const ServerOptions& options, StoreWorker& worker, VerifierPool& verifiers, WebHandler* site)
    : _impl(std::make_unique<Impl>(options, worker, verifiers, site)) {}

GameServer::~GameServer() = default;

bool GameServer::listen(std::string& error) {
    error_code ec;
    const auto address = asio::ip::make_address(_impl->state.options.bind, ec);
    if (ec) {
        error = "bad bind address " + _impl->state.options.bind;
        return false;
    }
    const tcp::endpoint endpoint(address, _impl->state.options.port);
    tcp::acceptor& acceptor = _impl->state.acceptor;
    acceptor.open(endpoint.protocol(), ec);
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + _impl->state.options.bind + ":" +
                std::to_string(_impl->state.options.port) + ": " + ec.message();
        return false;
    }
    _impl->port = acceptor.local_endpoint().port();
    return true;
}

uint16_t GameServer::port() const {
    return _impl->port;
}

void GameServer::run() {
    // What an earlier server of this process left to summarise is its own.
    EventLog::instance().flushAll();
    asio::post(_impl->state.strand, [this]() {
        _impl->state.signals.async_wait([this](error_code ec, int) {
            if (!ec) _impl->beginShutdown();
        });
        _impl->accept();
        _impl->sweepIdleChannels();
    });
    const size_t count = ioThreads(_impl->state.options);
    auto serve = [this]() {
        // Replies and envelopes are game records: each I/O thread keeps and drains its own pool.
        engine::AutoreleasePool::ThreadScope pool;
        _impl->ioc.run();
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < count; ++i) threads.emplace_back(serve);
    serve();
    for (std::thread& thread : threads) thread.join();
    EventLog::instance().flushAll();
}

void GameServer::shutdown() {
    asio::post(_impl->state.strand, [this]() { _impl->beginShutdown(); });
}

size_t GameServer::verifierThreads(const ServerOptions& options) {
    if (options.verifierThreads > 0) return options.verifierThreads;
    ServerOptions cores = options;
    cores.ioThreads = 0;
    return ioThreads(cores);
}

size_t GameServer::ioThreads(const ServerOptions& options) {
    if (options.ioThreads > 0) return options.ioThreads;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0)
        return static_cast<size_t>(CPU_COUNT(&allowed));
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? cores : 1;
}
