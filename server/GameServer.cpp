/*
 * Serves logins, a health check and the WebSocket command channel from one I/O thread. Database
 * work goes to the store worker as tasks, and their results are posted back to the I/O loop, so
 * session state needs no locks. A session lives as long as a pending handler or task holds its
 * shared pointer; the shared state has only weak pointers, for finding sessions at shutdown. Call
 * listen() before run(), which returns once shutdown has answered what was taken or the grace
 * period has ended.
 */
#include "server/GameServer.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <csignal>
#include <deque>
#include <map>

#include "engine/base/Log.h"
#include "game/util/Utils.h"
#include "server/AddressLimiter.h"
#include "server/CommandProcessor.h"
#include "server/LoginLimiter.h"
#include "server/MessageCodec.h"
#include "server/RateLimiter.h"
#include "server/StoreWorker.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

// These paths are compared with the whole request target, so "/health?x=1" does not match and gets
// a 404.
const char kLoginPath[] = "/hollow-finch/login";
const char kChannelPath[] = "/hollow-finch/wsc";
const char kHealthPath[] = "/health";
constexpr size_t kMaxHeaderBytes = 8 * 1024;
constexpr size_t kMaxLoginBodyBytes = 16 * 1024;
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// Envelopes of one channel waiting for the database before further ones are dropped.
constexpr size_t kMaxPendingPerChannel = 64;
// Replies are compressed at zlib's default level: nearly the size of level 9 at a fraction of the time.
constexpr int kReplyCompression = 6;
constexpr auto kShutdownGrace = std::chrono::seconds(10);

class HttpSession;
class ChannelSession;

// What every session shares. I/O thread only.
struct ServerState {
    ServerState(asio::io_context& context, const ServerOptions& serverOptions, StoreWorker& storeWorker)
        : ioc(context),
          options(serverOptions),
          worker(storeWorker),
          limiter(serverOptions.maxConnections, serverOptions.maxConnectionsPerAddress),
          loginLimiter(serverOptions.loginLimits),
          acceptor(context),
          signals(context, SIGTERM, SIGINT),
          grace(context) {}

    void maybeFinish();

    asio::io_context& ioc;
    // Both the options and the worker are borrowed and must outlive the server.
    const ServerOptions& options;
    StoreWorker& worker;
    AddressLimiter limiter;
    LoginLimiter loginLimiter;
    tcp::acceptor acceptor;
    asio::signal_set signals;
    asio::steady_timer grace;
    bool stopping = false;
    // Requests handed to the worker and not yet answered.
    size_t inFlight = 0;
    // Weak, because strong pointers here would keep sessions alive and the maps would never become
    // empty, which maybeFinish() waits for.
    std::map<HttpSession*, std::weak_ptr<HttpSession>> httpSessions;
    std::map<ChannelSession*, std::weak_ptr<ChannelSession>> channels;
};

// One counted connection; gives its place back when the last session holding it ends.
class ConnectionSlot {
public:
    // The place must already have been taken from the limiter under this same key; the constructor
    // doesn't take it.
    ConnectionSlot(ServerState& state, std::string address, std::string key)
        : _state(state), _address(std::move(address)), _key(std::move(key)) {}
    // An upgrade shares one slot between the HTTP session and its channel, so the connection
    // counts once and is released once.
    ~ConnectionSlot() { _state.limiter.release(_key); }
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
    ChannelSession(beast::tcp_stream stream, std::shared_ptr<ConnectionSlot> slot, ServerState& state)
        : _ws(std::move(stream)),
          _slot(std::move(slot)),
          _state(state),
          _peer(_slot->address()),
          _limiter(state.options.envelopesPerSecond, state.options.envelopeBurst),
          _channel(std::make_shared<ChannelState>()) {}

    ~ChannelSession() {
        // The entry must go before the check, which looks for empty maps.
        _state.channels.erase(this);
        _state.maybeFinish();
    }

    void accept(http::request<http::string_body> request) {
        websocket::stream_base::timeout timeout =
            websocket::stream_base::timeout::suggested(beast::role_type::server);
        // Only the idle limit is replaced; the handshake limit and the keep-alive pings stay as
        // Beast suggests for a server.
        timeout.idle_timeout = std::chrono::seconds(_state.options.idleSeconds);
        _ws.set_option(timeout);
        _ws.read_message_max(_state.options.maxCompressedBytes);
        // Done here and not in the constructor, where no shared pointer owns the object yet and
        // weak_from_this() would be empty.
        _state.channels[this] = weak_from_this();
        auto self = shared_from_this();
        // After a failed handshake no read is started, so the session ends when its last handler
        // lets go of it.
        _ws.async_accept(request, [self](error_code ec) {
            if (ec) {
                engine::log("%s: WebSocket handshake failed: %s", self->_peer.c_str(), ec.message().c_str());
                return;
            }
            self->read();
        });
    }

    // The server is going down: answer what was taken, then close with "going away".
    void beginShutdown() {
        _shuttingDown = true;
        closeWhenDone(websocket::close_code::going_away);
    }

private:
    void read() {
        auto self = shared_from_this();
        // The handler's shared pointer keeps the session alive while it waits for a message.
        _ws.async_read(_buffer, [self](error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec) {
            if (ec == websocket::error::message_too_big) {
                engine::log("%s: closed: message over %zu bytes", _peer.c_str(),
                            _state.options.maxCompressedBytes);
            }
            // Returning without another read lets the session end once its writes and tasks are
            // done.
            return;
        }
        // The text is copied out, the buffer emptied and the message type noted before the next
        // read, which reuses all of them.
        std::string data = beast::buffers_to_string(_buffer.data());
        _buffer.consume(_buffer.size());
        const bool binary = _ws.got_binary();
        // The next read starts before this message is judged, so every early return below leaves
        // the channel reading. It also goes on while closing, so that Beast can handle the peer's
        // close frame.
        read();
        if (_closing) return;
        if (!binary) {
            engine::log("%s: dropped a text message (envelopes are binary)", _peer.c_str());
            return;
        }
        // The cheap checks come before inflation, so a dropped envelope costs no decompression.
        if (!_limiter.allow(RateLimiter::Clock::now())) {
            engine::log("%s: dropped an envelope over the rate limit", _peer.c_str());
            // Refusals add up over the life of the channel and are never reset: with a burst of
            // 10, the 41st closes it.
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
        // The inflated size has its own limit, as a small message can grow a great deal. An empty
        // result is dropped as well.
        const MessageCodec::Refusal refusal =
            MessageCodec::inflate(data.data(), data.size(), _state.options.maxInflatedBytes, text);
        if (refusal != MessageCodec::Refusal::None || text.empty()) {
            engine::log("%s: dropped a message: %s", _peer.c_str(), MessageCodec::describe(refusal));
            return;
        }
        submit(std::move(text));
    }

    void submit(std::string text) {
        auto self = shared_from_this();
        // The worker fills this in and the I/O thread reads it only after the task is done, so it
        // belongs to one thread at a time.
        auto outcome = std::make_shared<ChannelReply>();
        auto channel = _channel;
        auto peer = std::make_shared<std::string>(_peer);
        StoreWorker::Task task;
        // Runs on the worker's thread and must not touch the session. It gets its own copy of the
        // peer name, and the channel state is used nowhere but in these tasks.
        task.work = [outcome, channel, peer, text = std::move(text)](CommandProcessor& processor) {
            *outcome = processor.envelope(*channel, text, *peer);
            return !outcome->storageFailed;
        };
        task.done = [self, outcome](bool committed) {
            // Counters, outbox and stream belong to the I/O thread, hence the post. The captured
            // pointer keeps the session alive until its answer is handled.
            asio::post(self->_state.ioc, [self, outcome, committed]() { self->onDone(*outcome, committed); });
        };
        ++_pending;
        ++_state.inFlight;
        // A refused task has to be taken off both counts, or closing and shutdown would wait for
        // an answer that never comes. The client gets no reply to this envelope.
        if (!_state.worker.submit(std::move(task))) {
            --_pending;
            --_state.inFlight;
        }
    }

    void onDone(const ChannelReply& outcome, bool committed) {
        // Both counts drop first, because write() and maybeFinish() below decide by them.
        --_pending;
        --_state.inFlight;
        // Without a commit nothing is sent, so the client isn't told of changes that weren't kept.
        if (committed) {
            for (const std::string& message : outcome.messages) {
                _outbox.push_back(Utils::compress_string(message, kReplyCompression));
            }
        }
        // Rejections are counted over the whole channel, not in a row: with a limit of 3, the
        // third one closes it even if good envelopes came between.
        if (outcome.rejected && ++_rejected >= _state.options.maxRejectedEnvelopes) {
            engine::log("%s: closed: repeated envelopes without a live login", _peer.c_str());
            closeWhenDone(websocket::close_code::policy_error);
        }
        // Needed even with no messages: on a closing channel, the last answer is what triggers the
        // close frame.
        write();
        _state.maybeFinish();
    }

    void write() {
        // Beast allows one write at a time. Callers may come at any moment; the running write
        // picks up their messages when it completes.
        if (_writing || _closeSent) return;
        if (_outbox.empty()) {
            // The close waits for both an empty outbox and the last pending envelope, so answers
            // still under way go out first.
            if (_closing && _pending == 0) sendClose();
            return;
        }
        _writing = true;
        auto self = shared_from_this();
        _ws.binary(true);
        // The buffer points into the front string, which therefore stays in the outbox until the
        // write has completed.
        _ws.async_write(asio::buffer(_outbox.front()), [self](error_code ec, size_t) {
            self->_writing = false;
            if (ec) return;
            self->_outbox.pop_front();
            self->write();
        });
    }

    void closeWhenDone(websocket::close_code code) {
        // The first reason stands: a channel closing for a policy error keeps that code when
        // shutdown begins.
        if (!_closing) _closeCode = code;
        _closing = true;
        write();
    }

    void sendClose() {
        // Set before the close starts, so no later write() sends data or a second close.
        _closeSent = true;
        auto self = shared_from_this();
        _ws.async_close(_closeCode, [self](error_code) {});
    }

    websocket::stream<beast::tcp_stream> _ws;
    // Must stay declared before the peer name, whose initializer reads the address from this
    // member.
    std::shared_ptr<ConnectionSlot> _slot;
    ServerState& _state;
    std::string _peer;
    RateLimiter _limiter;
    std::shared_ptr<ChannelState> _channel;
    beast::flat_buffer _buffer;
    // A deque, because appending to it doesn't move the string being written.
    std::deque<std::string> _outbox;
    size_t _pending = 0;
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
        _state.httpSessions.erase(this);
        _state.maybeFinish();
    }

    void start() {
        // Registered once a shared pointer owns the session, so that shutdown can find it.
        _state.httpSessions[this] = weak_from_this();
        readRequest();
    }

    // The server is going down: an idle connection closes now, a busy one after its answer.
    void beginShutdown() {
        // Closing the socket makes the waiting read fail, which ends the session. A busy one is
        // left alone, as respond() turns keep-alive off while stopping.
        if (!_busy) _stream.socket().close();
    }

private:
    void readRequest() {
        // A parser handles a single message, so each request gets a new one. The buffer is kept,
        // since it may already hold the start of the next request.
        _parser.emplace();
        _parser->header_limit(kMaxHeaderBytes);
        _parser->body_limit(kMaxLoginBodyBytes);
        // The deadline also covers the wait for the next request on a kept-alive connection.
        _stream.expires_after(kHttpTimeout);
        auto self = shared_from_this();
        http::async_read(_stream, _buffer, *_parser, [self](error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec == http::error::body_limit || ec == http::error::header_limit) {
            // Answer as HTTP says, then close: the rest of the request is never read.
            engine::log("%s: refused an HTTP request: %s too large", _slot->address().c_str(),
                        ec == http::error::body_limit ? "body" : "header");
            // The parser has no complete request to answer, so this one stands for it; turning
            // keep-alive off makes respond() end the connection.
            http::request<http::string_body> unread;
            unread.version(11);
            unread.keep_alive(false);
            return respond(unread,
                           ec == http::error::body_limit ? http::status::payload_too_large
                                                         : http::status::request_header_fields_too_large,
                           "{}");
        }
        if (ec) {
            // These are ordinary ways for a connection to end and aren't worth a log line.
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
            // While stopping, no channel may start: shutdown has already gone through the list and
            // would not reach it.
            if (target != kChannelPath || _state.stopping)
                return respond(request, http::status::not_found, "{}");
            // The WebSocket stream applies its own timeouts, so the HTTP deadline must be off
            // before the handover.
            _stream.expires_never();
            // The stream moves to the channel and the slot is shared with it. This session starts
            // nothing more and ends when the current handler returns.
            auto channel = std::make_shared<ChannelSession>(std::move(_stream), _slot, _state);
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
        // Asked before the worker is involved, so a refused login costs no database work. A
        // positive result is the wait in seconds, sent as Retry-After.
        const int wait = _state.loginLimiter.admit(_slot->key(), LoginLimiter::isRegistration(request.body()),
                                                   LoginLimiter::Clock::now());
        if (wait > 0) {
            engine::log("%s: refused a login request: over the rate for its address", _slot->address().c_str());
            return respond(request, http::status::too_many_requests, "{}", wait);
        }
        auto outcome = std::make_shared<LoginReply>();
        auto self = shared_from_this();
        // The worker reads the headers and body after this function has returned, and the answer
        // needs the request again, so it is shared by both callbacks.
        auto kept = std::make_shared<http::request<http::string_body>>(std::move(request));
        StoreWorker::Task task;
        // A 503 from the processor counts as a failure and reaches the callback below as not
        // committed.
        task.work = [outcome, kept](CommandProcessor& processor) {
            *outcome = processor.login(std::string((*kept)["application-id"]),
                                       std::string((*kept)["secret-key"]), kept->body());
            return outcome->status != 503;
        };
        task.done = [self, outcome, kept](bool committed) {
            asio::post(self->_state.ioc, [self, outcome, kept, committed]() {
                // No maybeFinish() is needed here: the session is still registered, and its
                // destructor makes that check.
                --self->_state.inFlight;
                if (committed) {
                    // The processor's answer goes out only after the commit, so a client never
                    // receives a login that wasn't kept.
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
        // The check runs as a worker task because the processor belongs to that thread, so it
        // shows that the worker is running as well.
        task.work = [healthy](CommandProcessor& processor) {
            *healthy = processor.healthy();
            return true;
        };
        task.done = [self, healthy, kept](bool committed) {
            asio::post(self->_state.ioc, [self, healthy, kept, committed]() {
                --self->_state.inFlight;
                const bool ok = committed && *healthy;
                // Built on the I/O thread, which owns the limiter. The count includes the asking
                // connection, so a lone caller with no backlog gets
                // {"status":"ok","connections":1,"backlog":0}.
                const std::string body =
                    std::string("{\"status\":\"") + (ok ? "ok" : "database unavailable") +
                    "\",\"connections\":" + std::to_string(self->_state.limiter.total()) +
                    ",\"backlog\":" + std::to_string(self->_state.worker.backlog()) + "}";
                self->respond(*kept, ok ? http::status::ok : http::status::service_unavailable, body);
            });
        };
        dispatch(std::move(task), kept);
    }

    void dispatch(StoreWorker::Task task, const std::shared_ptr<http::request<http::string_body>>& request) {
        // Keeps shutdown from closing the socket while the answer is being worked out.
        _busy = true;
        ++_state.inFlight;
        // A worker that takes no more tasks leads to a 503 right away instead of a client left
        // waiting.
        if (!_state.worker.submit(std::move(task))) {
            --_state.inFlight;
            respond(*request, http::status::service_unavailable, "{}");
        }
    }

    // Answers `request`; a positive `retryAfter` adds a Retry-After header with those seconds.
    void respond(const http::request<http::string_body>& request, http::status status, std::string body,
                 int retryAfter = 0) {
        // Set here too, because refusals and errors get here without passing through dispatch().
        _busy = true;
        auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
        response->set(http::field::server, "pendula-server");
        response->set(http::field::content_type, "application/json");
        if (retryAfter > 0) response->set(http::field::retry_after, std::to_string(retryAfter));
        // Once stopping, each connection ends with its current answer, even if the client asked to
        // keep it.
        response->keep_alive(request.keep_alive() && !_state.stopping);
        response->body() = std::move(body);
        // Sets the content length from the body, so it must come after the body is in place.
        response->prepare_payload();
        auto self = shared_from_this();
        // The deadline set for reading may have run out during the worker's task, so the write
        // gets a new one.
        _stream.expires_after(kHttpTimeout);
        // The write uses the response by reference; the captured pointer keeps it alive until
        // completion.
        http::async_write(_stream, *response, [self, response](error_code ec, size_t) {
            self->_busy = false;
            if (ec || !response->keep_alive()) {
                error_code ignored;
                // Only the sending side is shut, which marks the end of the answer for the client.
                // The socket itself closes with the session.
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
    // Optional, so that a new parser can be built in place for each request.
    std::optional<http::request_parser<http::string_body>> _parser;
    bool _busy = false;
};

void ServerState::maybeFinish() {
    // Called whenever a session ends or a channel gets an answer; whichever comes last finds
    // everything empty and goes on.
    if (!stopping || inFlight > 0 || !channels.empty() || !httpSessions.empty()) return;
    // Nothing is left to answer: let the I/O loop run out.
    error_code ignored;
    // The signal wait and the grace timer would keep the loop running. Their handlers see an error
    // and do nothing.
    signals.cancel(ignored);
    grace.cancel();
}

}  // namespace

class GameServer::Impl {
public:
    Impl(const ServerOptions& options, StoreWorker& worker) : state(ioc, options, worker) {}

    void accept() {
        state.acceptor.async_accept([this](error_code ec, tcp::socket socket) {
            // Closing the acceptor completes the pending accept with an error; this test must come
            // first so that it is neither logged nor retried.
            if (state.stopping) return;
            if (ec) {
                engine::log("accept failed: %s", ec.message().c_str());
                if (ec == asio::error::no_descriptors) {
                    // Out of file descriptors: give the open connections a moment to end.
                    auto retry = std::make_shared<asio::steady_timer>(ioc, std::chrono::milliseconds(100));
                    // The handler holds the timer, which would otherwise be destroyed, and its
                    // wait cancelled, on return.
                    retry->async_wait([this, retry](error_code) { accept(); });
                    return;
                }
                return accept();
            }
            error_code addressError;
            // This can fail when the client is already gone; such a connection still goes through
            // the limiter, under "unknown".
            const auto remote = socket.remote_endpoint(addressError);
            const std::string address = addressError ? std::string("unknown") : remote.address().to_string();
            std::string key = AddressLimiter::keyOf(address);
            // The slot is made only after a successful acquire, because its destructor always
            // releases. A refused connection is closed without an HTTP answer.
            if (!state.limiter.acquire(key)) {
                engine::log("%s: refused a connection: connection cap reached", address.c_str());
                socket.close(addressError);
            } else {
                auto slot = std::make_shared<ConnectionSlot>(state, address, std::move(key));
                // The session's first read holds it from here on; no pointer is kept.
                std::make_shared<HttpSession>(std::move(socket), std::move(slot), state)->start();
            }
            accept();
        });
    }

    void beginShutdown() {
        // A signal and shutdown() can both arrive; the second one has no effect.
        if (state.stopping) return;
        state.stopping = true;
        engine::log("Shutting down: answering what was taken, then closing %zu channels",
                    state.channels.size());
        error_code ignored;
        state.acceptor.close(ignored);
        // Goes through a copy, because a session that ends during the loop erases itself from the
        // real map and would invalidate the iterator.
        for (auto& entry : std::map<ChannelSession*, std::weak_ptr<ChannelSession>>(state.channels)) {
            if (auto channel = entry.second.lock()) channel->beginShutdown();
        }
        for (auto& entry : std::map<HttpSession*, std::weak_ptr<HttpSession>>(state.httpSessions)) {
            if (auto session = entry.second.lock()) session->beginShutdown();
        }
        state.grace.expires_after(kShutdownGrace);
        state.grace.async_wait([this](error_code ec) {
            // An error means the timer was cancelled because everything finished in time.
            if (ec) return;
            engine::log("Shutdown grace period over: closing what is left");
            // Ends run() even though sessions or worker tasks are still open.
            ioc.stop();
        });
        // With no sessions and no requests, nothing else would make this check, and the loop would
        // run until the grace period ended.
        state.maybeFinish();
    }

    asio::io_context ioc{1};
    ServerState state;
    uint16_t port = 0;
};

GameServer::GameServer(const ServerOptions& options, StoreWorker& worker)
    : _impl(std::make_unique<Impl>(options, worker)) {}

// Defined here because the unique pointer can only delete Impl where it is a complete type.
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
    // Each step runs only if the ones before it succeeded, so the error reported below is the
    // first one.
    if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) acceptor.bind(endpoint, ec);
    if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        error = "cannot listen on " + _impl->state.options.bind + ":" +
                std::to_string(_impl->state.options.port) + ": " + ec.message();
        return false;
    }
    // Asks the socket for its port, since a configured port of 0 lets the system choose one.
    _impl->port = acceptor.local_endpoint().port();
    return true;
}

uint16_t GameServer::port() const {
    // Stays 0 until listen() has succeeded.
    return _impl->port;
}

void GameServer::run() {
    // The signal is awaited once; the first SIGTERM or SIGINT starts the shutdown.
    _impl->state.signals.async_wait([this](error_code ec, int) {
        if (!ec) _impl->beginShutdown();
    });
    _impl->accept();
    // Blocks the calling thread, which becomes the I/O thread, until no work is left or the grace
    // timer stops the loop.
    _impl->ioc.run();
}

void GameServer::shutdown() {
    // Posted so that the shutdown runs on the I/O thread, whichever thread asks for it. The server
    // must still exist when it runs.
    asio::post(_impl->ioc, [this]() { _impl->beginShutdown(); });
}
