#include "server/transport/GameServer.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <functional>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/ReplyCache.h"
#include "server/pipeline/ReplyCompression.h"
#include "server/pipeline/VerifierPool.h"
#include "server/storage/StoreWorker.h"
#include "server/transport/AddressLimiter.h"
#include "server/transport/LoginLimiter.h"
#include "server/transport/MessageCodec.h"
#include "server/transport/RateLimiter.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

const char kLoginPath[] = "/hollow-finch/login";
const char kChannelPath[] = "/hollow-finch/wsc";
const char kHealthPath[] = "/health";
constexpr size_t kMaxHeaderBytes = 8 * 1024;
constexpr size_t kMaxLoginBodyBytes = 16 * 1024;
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// Envelopes of one channel waiting for the database before further ones are dropped.
constexpr size_t kMaxPendingPerChannel = 64;
constexpr auto kShutdownGrace = std::chrono::seconds(10);
// What a channel reads at once while it waits for a message, and then for the rest of the message.
constexpr size_t kIdleReadBytes = 128;
constexpr size_t kMessageReadBytes = 64 * 1024;

class HttpSession;
class ChannelSession;

// What every session shares. Every I/O thread: the acceptor, the signals and the grace timer live on the
// server's own strand; the caps and the session lists are under `mutex`.
struct ServerState {
    using Strand = asio::strand<asio::io_context::executor_type>;

    ServerState(asio::io_context& context, const ServerOptions& serverOptions, StoreWorker& storeWorker,
                VerifierPool& verifierPool)
        : ioc(context),
          strand(asio::make_strand(context)),
          options(serverOptions),
          worker(storeWorker),
          verifiers(verifierPool),
          protocol(storeWorker.protocol()),
          limiter(serverOptions.maxConnections, serverOptions.maxConnectionsPerAddress),
          loginLimiter(serverOptions.loginLimits),
          ownCache(protocol.replyCache() ? 0 : serverOptions.replyCacheBytes),
          cache(protocol.replyCache() ? *protocol.replyCache() : ownCache),
          acceptor(strand),
          signals(strand, SIGTERM, SIGINT),
          grace(strand),
          sweep(strand) {}

    void maybeFinish();
    // Starts the next idle sweep; on the server's strand.
    void sweepIdleChannels();
    // The store queue of the next request that belongs to no channel.
    size_t nextLane() { return lanes.fetch_add(1, std::memory_order_relaxed); }
    // One compressed reply: from the cache when it has one under the reply's key.
    ReplyCache::Bytes compressed(const PendingMessage& message);

    asio::io_context& ioc;
    Strand strand;
    const ServerOptions& options;
    StoreWorker& worker;
    VerifierPool& verifiers;
    // The rules for the steps that need no database (borrowed, used concurrently through const methods).
    const CommandProcessor& protocol;
    std::mutex mutex;
    AddressLimiter limiter;
    LoginLimiter loginLimiter;
    std::map<HttpSession*, std::weak_ptr<HttpSession>> httpSessions;
    std::map<ChannelSession*, std::weak_ptr<ChannelSession>> channels;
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
};

// One counted connection; gives its place back when the last session holding it ends.
class ConnectionSlot {
public:
    ConnectionSlot(ServerState& state, std::string address, std::string key)
        : _state(state), _address(std::move(address)), _key(std::move(key)) {}
    ~ConnectionSlot() {
        std::lock_guard<std::mutex> lock(_state.mutex);
        _state.limiter.release(_key);
    }
    const std::string& address() const { return _address; }
    // What the caps count it under (AddressLimiter::keyOf).
    const std::string& key() const { return _key; }

private:
    ServerState& _state;
    std::string _address;
    std::string _key;
};

// The WebSocket command channel of one client.
class ChannelSession : public std::enable_shared_from_this<ChannelSession> {
public:
    ChannelSession(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot, ServerState& state)
        : _ws(std::move(socket)),
          _slot(std::move(slot)),
          _state(state),
          _peer(_slot->address()),
          _limiter(state.options.envelopesPerSecond, state.options.envelopeBurst),
          _channel(std::make_shared<ChannelState>()),
          _lane(state.nextLane()) {}

    ~ChannelSession() {
        {
            std::lock_guard<std::mutex> lock(_state.mutex);
            _state.channels.erase(this);
        }
        _state.maybeFinish();
    }

    void accept(http::request<http::string_body> request) {
        websocket::stream_base::timeout timeout =
            websocket::stream_base::timeout::suggested(beast::role_type::server);
        timeout.idle_timeout = websocket::stream_base::none();
        _ws.set_option(timeout);
        _ws.read_message_max(_state.options.maxCompressedBytes);
        // Replies go out as single frames straight from their own buffer: no write buffer per channel.
        _ws.auto_fragment(false);
        {
            std::lock_guard<std::mutex> lock(_state.mutex);
            _state.channels[this] = weak_from_this();
        }
        auto self = shared_from_this();
        _ws.async_accept(request, [self](error_code ec) {
            if (ec) {
                engine::log("%s: WebSocket handshake failed: %s", self->_peer.c_str(), ec.message().c_str());
                return;
            }
            // A shutdown that began while the handshake ran did not see this channel yet.
            if (self->_state.stopping) self->beginShutdown();
            self->read();
        });
    }

    // The channel's strand.
    asio::any_io_executor executor() { return _ws.get_executor(); }

    // Closes the connection when nothing came for `idle` and nothing is owed to it; on the strand.
    void closeIfSilent(std::chrono::steady_clock::time_point now, std::chrono::seconds idle) {
        if (now - _lastHeard < idle || _pending > 0 || _writing || !_outbox.empty()) return;
        error_code ignored;
        _ws.next_layer().close(ignored);
    }

    // The server is going down: answer what was taken, then close with "going away". On the strand.
    void beginShutdown() {
        _shuttingDown = true;
        closeWhenDone(websocket::close_code::going_away);
    }

private:
    // Reads the next message piece by piece: a channel waiting for its next message holds a small buffer
    // only, the rest of a message is read in large steps.
    void read() {
        auto self = shared_from_this();
        const size_t step = _buffer.size() == 0 ? kIdleReadBytes : kMessageReadBytes;
        _ws.async_read_some(_buffer, step, [self](error_code ec, size_t) {
            self->_lastHeard = std::chrono::steady_clock::now();
            if (!ec && !self->_ws.is_message_done()) return self->read();
            self->onRead(ec);
        });
    }

    void onRead(error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                engine::log("%s: closed: message over %zu bytes", _peer.c_str(),
                            _state.options.maxCompressedBytes);
            }
            return;
        }
        std::string data = beast::buffers_to_string(_buffer.data());
        // A held channel keeps no buffer the size of its last message.
        _buffer.clear();
        _buffer.shrink_to_fit();
        const bool binary = _ws.got_binary();
        read();
        if (_closing) return;
        if (!binary) {
            engine::log("%s: dropped a text message (envelopes are binary)", _peer.c_str());
            return;
        }
        if (!_limiter.allow(RateLimiter::Clock::now())) {
            engine::log("%s: dropped an envelope over the rate limit", _peer.c_str());
            if (++_overLimit > 4 * _state.options.envelopeBurst) {
                engine::log("%s: closed: keeps sending over the rate limit", _peer.c_str());
                closeWhenDone(websocket::close_code::policy_error);
            }
            return;
        }
        if (_pending >= kMaxPendingPerChannel) {
            engine::log("%s: dropped an envelope: too many waiting", _peer.c_str());
            return;
        }
        std::string text;
        const MessageCodec::Refusal refusal =
            MessageCodec::inflate(data.data(), data.size(), _state.options.maxInflatedBytes, text);
        if (refusal != MessageCodec::Refusal::None || text.empty()) {
            engine::log("%s: dropped a message: %s", _peer.c_str(), MessageCodec::describe(refusal));
            return;
        }
        hand(std::make_shared<PreparedEnvelope>(_state.protocol.prepare(text, _peer)));
        engine::AutoreleasePool::shared().drain();
    }

    // A run goes to the verifier pool first; envelopes after it wait on the channel until it is back, so
    // the store still takes the channel's envelopes in the order they came. On the strand.
    void hand(std::shared_ptr<PreparedEnvelope> envelope) {
        if (_verifying || !_held.empty()) {
            ++_pending;
            _held.push_back(std::move(envelope));
            return;
        }
        start(std::move(envelope));
    }

    void start(std::shared_ptr<PreparedEnvelope> envelope) {
        if (!envelope->needsVerification) return submit(std::move(*envelope));
        _verifying = true;
        ++_pending;
        auto self = shared_from_this();
        const bool posted = _state.verifiers.post([self, envelope]() {
            self->_state.protocol.verify(*envelope);
            asio::post(self->_ws.get_executor(), [self, envelope]() { self->verified(envelope); });
        });
        if (!posted) verified(envelope);
    }

    // A run is back from the verifier pool: it goes to the store, then the envelopes held behind it.
    void verified(const std::shared_ptr<PreparedEnvelope>& envelope) {
        _verifying = false;
        --_pending;
        submit(std::move(*envelope));
        while (!_held.empty() && !_verifying) {
            std::shared_ptr<PreparedEnvelope> next = std::move(_held.front());
            _held.pop_front();
            --_pending;
            start(std::move(next));
        }
    }

    void submit(PreparedEnvelope envelope) {
        // An account's envelopes take one store queue, whichever channel they come on, so two channels of one
        // player never read and rewrite its profile and earnings on two database connections at once. A
        // channel moves to its account's queue with nothing in flight, which keeps its replies in order.
        if (!_laneOfAccount && !envelope.uidHash.empty() && _pending == 0) {
            _lane = std::hash<std::string>{}(envelope.uidHash);
            _laneOfAccount = true;
        }
        auto self = shared_from_this();
        auto outcome = std::make_shared<ChannelReply>();
        auto prepared = std::make_shared<PreparedEnvelope>(std::move(envelope));
        auto channel = _channel;
        auto peer = std::make_shared<std::string>(_peer);
        StoreWorker::Task task;
        task.work = [outcome, prepared, channel, peer](CommandProcessor& processor) {
            *outcome = processor.execute(*prepared, *channel, *peer);
            return !outcome->storageFailed;
        };
        task.done = [self, outcome](bool committed) {
            asio::post(self->_ws.get_executor(),
                       [self, outcome, committed]() { self->onDone(*outcome, committed); });
        };
        ++_pending;
        ++_state.inFlight;
        if (!_state.worker.submit(std::move(task), _lane)) {
            --_pending;
            --_state.inFlight;
        }
    }

    void onDone(const ChannelReply& outcome, bool committed) {
        --_pending;
        --_state.inFlight;
        if (committed) {
            for (const PendingMessage& message : outcome.pending) _outbox.push_back(_state.compressed(message));
            engine::AutoreleasePool::shared().drain();
        }
        if (outcome.rejected && ++_rejected >= _state.options.maxRejectedEnvelopes) {
            engine::log("%s: closed: repeated envelopes without a live login", _peer.c_str());
            closeWhenDone(websocket::close_code::policy_error);
        }
        write();
        _state.maybeFinish();
    }

    void write() {
        if (_writing || _closeSent) return;
        if (_outbox.empty()) {
            if (_closing && _pending == 0) sendClose();
            return;
        }
        _writing = true;
        auto self = shared_from_this();
        _ws.binary(true);
        _ws.async_write(asio::buffer(*_outbox.front()), [self](error_code ec, size_t) {
            self->_writing = false;
            if (ec) return;
            self->_outbox.erase(self->_outbox.begin());
            self->write();
        });
    }

    void closeWhenDone(websocket::close_code code) {
        if (!_closing) _closeCode = code;
        _closing = true;
        write();
    }

    void sendClose() {
        _closeSent = true;
        auto self = shared_from_this();
        _ws.async_close(_closeCode, [self](error_code) {});
    }

    // On the bare socket: the channel's timeouts are the WebSocket's own and the idle sweep's.
    websocket::stream<tcp::socket> _ws;
    std::shared_ptr<ConnectionSlot> _slot;
    ServerState& _state;
    std::string _peer;
    RateLimiter _limiter;
    std::shared_ptr<ChannelState> _channel;
    // The store queue of this channel's envelopes (one queue keeps them in order).
    size_t _lane;
    bool _laneOfAccount = false;
    std::chrono::steady_clock::time_point _lastHeard = std::chrono::steady_clock::now();
    beast::flat_buffer _buffer;
    // Compressed replies waiting to be written (cached ones are shared, not copied).
    std::vector<ReplyCache::Bytes> _outbox;
    size_t _pending = 0;
    // A run is with the verifier pool; the envelopes that came after it wait here.
    bool _verifying = false;
    std::deque<std::shared_ptr<PreparedEnvelope>> _held;
    double _overLimit = 0;
    int _rejected = 0;
    bool _writing = false;
    bool _closing = false;
    bool _closeSent = false;
    bool _shuttingDown = false;
    websocket::close_code _closeCode = websocket::close_code::normal;
};

// One HTTP connection: login requests, the health check, or the upgrade to a channel.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot, ServerState& state)
        : _stream(std::move(socket)), _slot(std::move(slot)), _state(state) {}

    ~HttpSession() {
        {
            std::lock_guard<std::mutex> lock(_state.mutex);
            _state.httpSessions.erase(this);
        }
        _state.maybeFinish();
    }

    // Counts the session among those a shutdown must close; any thread, before `start`.
    void enlist() {
        std::lock_guard<std::mutex> lock(_state.mutex);
        _state.httpSessions[this] = weak_from_this();
    }

    // Reads the first request; on the session's strand.
    void start() { readRequest(); }

    // The session's strand.
    asio::any_io_executor executor() { return _stream.get_executor(); }

    // The server is going down: an idle connection closes now, a busy one after its answer.
    void beginShutdown() {
        if (!_busy) _stream.socket().close();
    }

private:
    void readRequest() {
        _parser.emplace();
        _parser->header_limit(kMaxHeaderBytes);
        _parser->body_limit(kMaxLoginBodyBytes);
        _stream.expires_after(kHttpTimeout);
        auto self = shared_from_this();
        http::async_read(_stream, _buffer, *_parser, [self](error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit) {
            // Answer as HTTP says, then close: the rest of the request is never read.
            engine::log("%s: refused an HTTP request: %s too large", _slot->address().c_str(),
                        ec == http::error::body_limit ? "body" : "header");
            http::request<http::string_body> unread;
            unread.version(11);
            unread.keep_alive(false);
            return respond(unread,
                           ec == http::error::body_limit ? http::status::payload_too_large
                                                         : http::status::request_header_fields_too_large,
                           "{}");
        }
        if (ec) {
            const bool quiet = ec == http::error::end_of_stream || ec == beast::error::timeout ||
                               ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
                               ec == asio::error::eof;
            if (!quiet)
                engine::log("%s: dropped a malformed HTTP request: %s", _slot->address().c_str(),
                            ec.message().c_str());
            return;
        }
        http::request<http::string_body> request = _parser->release();
        const std::string target(request.target());
        if (websocket::is_upgrade(request)) {
            if (target != kChannelPath || _state.stopping)
                return respond(request, http::status::not_found, "{}");
            _stream.expires_never();
            auto channel = std::make_shared<ChannelSession>(_stream.release_socket(), _slot, _state);
            channel->accept(std::move(request));
            return;
        }
        if (target == kLoginPath) {
            if (request.method() != http::verb::post)
                return respond(request, http::status::method_not_allowed, "{}");
            return login(std::move(request));
        }
        if (target == kHealthPath) {
            if (request.method() != http::verb::get)
                return respond(request, http::status::method_not_allowed, "{}");
            return health(std::move(request));
        }
        respond(request, http::status::not_found, "{}");
    }

    void login(http::request<http::string_body> request) {
        int wait = 0;
        {
            std::lock_guard<std::mutex> lock(_state.mutex);
            wait = _state.loginLimiter.admit(_slot->key(), LoginLimiter::isRegistration(request.body()),
                                             LoginLimiter::Clock::now());
        }
        if (wait > 0) {
            engine::log("%s: refused a login request: over the rate for its address", _slot->address().c_str());
            return respond(request, http::status::too_many_requests, "{}", wait);
        }
        auto outcome = std::make_shared<LoginReply>();
        auto self = shared_from_this();
        auto kept = std::make_shared<http::request<http::string_body>>(std::move(request));
        auto prepared = std::make_shared<PreparedLogin>(_state.protocol.prepareLogin(
            std::string((*kept)["application-id"]), std::string((*kept)["secret-key"]), kept->body()));
        engine::AutoreleasePool::shared().drain();
        if (prepared->answered) {
            return respond(*kept, static_cast<http::status>(prepared->reply.status), prepared->reply.body);
        }
        StoreWorker::Task task;
        task.work = [outcome, prepared](CommandProcessor& processor) {
            *outcome = processor.executeLogin(*prepared);
            return outcome->status != 503;
        };
        task.done = [self, outcome, kept](bool committed) {
            asio::post(self->_stream.get_executor(), [self, outcome, kept, committed]() {
                --self->_state.inFlight;
                if (committed) {
                    self->respond(*kept, static_cast<http::status>(outcome->status), outcome->body);
                } else {
                    self->respond(*kept, http::status::service_unavailable, "{}");
                }
            });
        };
        dispatch(std::move(task), kept);
    }

    void health(http::request<http::string_body> request) {
        auto healthy = std::make_shared<bool>(false);
        auto self = shared_from_this();
        auto kept = std::make_shared<http::request<http::string_body>>(std::move(request));
        StoreWorker::Task task;
        task.work = [healthy](CommandProcessor& processor) {
            *healthy = processor.healthy();
            return true;
        };
        task.done = [self, healthy, kept](bool committed) {
            asio::post(self->_stream.get_executor(), [self, healthy, kept, committed]() {
                --self->_state.inFlight;
                const bool ok = committed && *healthy;
                size_t connections = 0;
                {
                    std::lock_guard<std::mutex> lock(self->_state.mutex);
                    connections = self->_state.limiter.total();
                }
                const std::string body =
                    std::string("{\"status\":\"") + (ok ? "ok" : "database unavailable") +
                    "\",\"connections\":" + std::to_string(connections) +
                    ",\"backlog\":" + std::to_string(self->_state.worker.backlog()) + "}";
                self->respond(*kept, ok ? http::status::ok : http::status::service_unavailable, body);
            });
        };
        dispatch(std::move(task), kept);
    }

    void dispatch(StoreWorker::Task task, const std::shared_ptr<http::request<http::string_body>>& request) {
        _busy = true;
        ++_state.inFlight;
        if (!_state.worker.submit(std::move(task), _state.nextLane())) {
            --_state.inFlight;
            respond(*request, http::status::service_unavailable, "{}");
        }
    }

    // Answers `request`; a positive `retryAfter` adds a Retry-After header with those seconds.
    void respond(const http::request<http::string_body>& request, http::status status, std::string body,
                 int retryAfter = 0) {
        _busy = true;
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "pendula-server");
        response->set(http::field::content_type, "application/json");
        if (retryAfter > 0) response->set(http::field::retry_after, std::to_string(retryAfter));
        response->keep_alive(request.keep_alive() && !_state.stopping);
        response->body() = std::move(body);
        response->prepare_payload();
        auto self = shared_from_this();
        _stream.expires_after(kHttpTimeout);
        http::async_write(_stream, *response, [self, response](error_code ec, size_t) {
            self->_busy = false;
            if (ec || !response->keep_alive()) {
                error_code ignored;
                self->_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
                return;
            }
            self->readRequest();
        });
    }

    beast::tcp_stream _stream;
    std::shared_ptr<ConnectionSlot> _slot;
    ServerState& _state;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    bool _busy = false;
};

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

void ServerState::sweepIdleChannels() {
    const std::chrono::seconds idle(options.idleSeconds);
    sweep.expires_after(std::max<std::chrono::seconds>(std::chrono::seconds(1), idle / 4));
    sweep.async_wait([this, idle](error_code ec) {
        if (ec || stopping) return;
        std::vector<std::shared_ptr<ChannelSession>> open;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto& entry : channels) {
                if (auto channel = entry.second.lock()) open.push_back(std::move(channel));
            }
        }
        const auto now = std::chrono::steady_clock::now();
        for (auto& channel : open) {
            asio::post(channel->executor(), [channel, now, idle]() { channel->closeIfSilent(now, idle); });
        }
        sweepIdleChannels();
    });
}

ReplyCache::Bytes ServerState::compressed(const PendingMessage& message) {
    if (message.ready) return message.ready;
    if (message.cacheKey.empty())
        return std::make_shared<const std::string>(
            ReplyCompression::compress(message.build(), options.replyCompression));
    if (ReplyCache::Bytes kept = cache.find(message.cacheKey)) return kept;
    auto bytes = std::make_shared<const std::string>(
        ReplyCompression::compress(message.build(), options.replyCompression));
    cache.put(message.cacheKey, bytes);
    return bytes;
}

}  // namespace

class GameServer::Impl {
public:
    Impl(const ServerOptions& options, StoreWorker& worker, VerifierPool& verifiers)
        : state(ioc, options, worker, verifiers) {}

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
                engine::log("%s: refused a connection: connection cap reached", address.c_str());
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
        state.grace.expires_after(kShutdownGrace);
        state.grace.async_wait([this](error_code ec) {
            if (ec) return;
            engine::log("Shutdown grace period over: closing what is left");
            ioc.stop();
        });
        state.maybeFinish();
    }

    // The I/O threads run one context; each connection's handlers are serialised by its strand.
    asio::io_context ioc;
    ServerState state;
    uint16_t port = 0;
};

GameServer::GameServer(const ServerOptions& options, StoreWorker& worker, VerifierPool& verifiers)
    : _impl(std::make_unique<Impl>(options, worker, verifiers)) {}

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
    asio::post(_impl->state.strand, [this]() {
        _impl->state.signals.async_wait([this](error_code ec, int) {
            if (!ec) _impl->beginShutdown();
        });
        _impl->accept();
        _impl->state.sweepIdleChannels();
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
