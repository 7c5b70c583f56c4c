/*
 * Serves one HTTP connection as a loop: a request is read, onRead picks the answer by its target,
 * and the finished write starts the next read if the connection is kept. Login and health go
 * through the store worker and other pages through the site; their callbacks post back to the
 * session's strand before answering. Pending handlers hold a shared pointer to the session, so it
 * ends once a step starts no further operation. _busy tells beginShutdown whether an answer is
 * still due, while _state holds the limiters, counters and lists shared with other connections.
 */
#include "server/transport/HttpSession.h"

#include <boost/asio/post.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <chrono>
#include <mutex>
#include <vector>

#include "engine/base/Ref.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/transport/ChannelSession.h"
#include "server/transport/ConnectionSlot.h"
#include "server/transport/LoginLimiter.h"
#include "server/transport/ServerState.h"
#include "server/metrics/Metrics.h"
#include "server/transport/WebHandler.h"
#include "server/metrics/EventLog.h"

namespace {

const char kLoginPath[] = "/hollow-finch/login";
const char kChannelPath[] = "/hollow-finch/wsc";
const char kHealthPath[] = "/health";
constexpr size_t kMaxHeaderBytes = 8 * 1024;
// Set on the parser before the target is known, so it bounds the body of every request, not just
// of logins.
constexpr size_t kMaxLoginBodyBytes = 16 * 1024;
constexpr auto kHttpTimeout = std::chrono::seconds(30);
// What a connection answered 413 or 431 still reads and discards (its client may write its whole request
// before reading the answer, and closing with unread bytes would reset the connection under the answer),
// and for how long.
constexpr size_t kDrainBytes = 8 << 20;
constexpr auto kDrainTime = std::chrono::seconds(2);

}  // namespace

HttpSession::~HttpSession() {
    {
        // Erases by raw address, because the weak pointer in the list has already expired here.
        // When maybeFinish is called below, the list no longer holds this session and the lock is
        // free again.
        std::lock_guard<std::mutex> lock(_state.mutex);
        _state.httpSessions.erase(this);
    }
    _state.maybeFinish();
}

// A shared_ptr must own the session already: weak_from_this would otherwise give an empty pointer,
// and a shutdown would pass the session over.
void HttpSession::enlist() {
    std::lock_guard<std::mutex> lock(_state.mutex);
    _state.httpSessions[this] = weak_from_this();
}

void HttpSession::beginShutdown() {
    // Closing ends the pending read with operation_aborted, which onRead passes over quietly, and
    // the session goes with that handler. A busy session is left alone: an answer built once
    // stopping is set has keep-alive off, so no further request is read after it.
    if (!_busy) _stream.socket().close();
}

void HttpSession::readRequest() {
    // A parser takes a single message, so each request needs a new one. _buffer is kept, since it
    // may already hold the first bytes of the next request.
    _parser.emplace();
    _parser->header_limit(kMaxHeaderBytes);
    _parser->body_limit(kMaxLoginBodyBytes);
    // One deadline for the whole read, so it also bounds how long a kept connection may sit idle
    // between requests.
    _stream.expires_after(kHttpTimeout);
    auto self = shared_from_this();
    http::async_read(_stream, _buffer, *_parser, [self](error_code ec, size_t) { self->onRead(ec); });
}

void HttpSession::onRead(error_code ec) {
    if (ec == http::error::body_limit || ec == http::error::header_limit) {
        // Answer as HTTP says, then close, reading and discarding the rest of the request meanwhile.
        EventLog::note(_slot->address(), "refused an HTTP request: %s too large",
                    ec == http::error::body_limit ? "body" : "header");
        // The parser never finished, so an empty request supplies the version and keep-alive flag
        // that respond reads. With keep-alive off and _drainAfterAnswer set, the write's handler
        // goes on to drain instead of the next request.
        http::request<http::string_body> unread;
        unread.version(11);
        unread.keep_alive(false);
        _drainAfterAnswer = true;
        ServerMetrics::instance().refusal("oversize");
        return respond(unread,
                       ec == http::error::body_limit ? http::status::payload_too_large
                                                     : http::status::request_header_fields_too_large,
                       "{}");
    }
    if (ec) {
        // Ordinary ends of a connection, among them the timeout and the close made by
        // beginShutdown, are not logged as malformed requests.
        const bool quiet = ec == http::error::end_of_stream || ec == beast::error::timeout ||
                           ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
                           ec == asio::error::eof;
        if (!quiet)
            EventLog::note(_slot->address(), "dropped a malformed HTTP request: %s",
                        ec.message().c_str());
        return;
    }
    http::request<http::string_body> request = _parser->release();
    const std::string target(request.target());
    if (websocket::is_upgrade(request)) {
        // Upgrades are refused while stopping because beginShutdown collects the channels to close
        // just once; one opened later would not be told.
        if (target != kChannelPath || _state.stopping)
            return respond(request, http::status::not_found, "{}");
        // Channels take at most most of the connections: the rest stays for logins and health checks. At
        // the cap, the oldest channel without a live login makes room (silent channels cannot keep a
        // player out); only when every channel has one is a new channel refused.
        std::shared_ptr<ChannelSession> evicted;
        // Channels looked at under the lock are let go after it (the last owner's destructor takes it).
        std::vector<std::shared_ptr<ChannelSession>> seen;
        bool full = false;
        {
            std::lock_guard<std::mutex> lock(_state.mutex);
            const bool atCap =
                _state.channels.size() >= ServerOptions::channelCap(_state.options.maxConnections);
            auto& waiting = _state.unauthenticated;
            // Front entries that are gone or logged in are dropped whether or not the cap is
            // reached. With gone, logged in, A, B in the queue, the first two go; below the cap
            // the loop then stops and leaves A in place, while at the cap A is taken out for
            // eviction and B becomes the front.
            while (!waiting.empty()) {
                seen.push_back(waiting.front().lock());
                if (seen.back() && !seen.back()->authenticated()) {
                    if (!atCap) break;
                    evicted = seen.back();
                }
                waiting.pop_front();
                if (evicted) break;
            }
            full = atCap && !evicted;
        }
        if (full) {
            EventLog::note(_slot->address(), "refused a channel: channel cap reached");
            return respond(request, http::status::service_unavailable, "{}");
        }
        if (evicted) evicted->evict();
        // Lifts the read deadline before the socket is handed over. The channel shares _slot, so
        // the connection keeps its one counted place when this session ends.
        _stream.expires_never();
        auto channel = std::make_shared<ChannelSession>(_stream.release_socket(), _slot, _state);
        channel->accept(std::move(request));
        return;
    }
    // The whole target is compared, query included: "/health?x=1" does not match the health path
    // and goes on to the site, or to 404.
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
    if (_state.site && _state.site->serves(target)) return web(std::move(request));
    respond(request, http::status::not_found, "{}");
}

// Copies what the site needs and keeps the request for respondWeb, which still reads its method,
// version and keep-alive flag.
void HttpSession::web(http::request<http::string_body> request) {
    WebRequest asked;
    asked.method = std::string(request.method_string());
    asked.target = std::string(request.target());
    asked.body = std::move(request.body());
    asked.peer = _slot->address();
    asked.host = std::string(request[http::field::host]);
    asked.origin = std::string(request[http::field::origin]);
    asked.cookie = std::string(request[http::field::cookie]);
    asked.contentType = std::string(request[http::field::content_type]);
    asked.consoleToken = std::string(request["x-console-token"]);
    _busy = true;
    // Raised before the call, so that the count is right even if the callback runs before handle
    // returns.
    ++_state.inFlight;
    auto self = shared_from_this();
    auto kept = std::make_shared<http::request<http::string_body>>(std::move(request));
    _state.site->handle(asked, [self, kept](WebResponse response) {
        asio::post(self->_stream.get_executor(), [self, kept, response = std::move(response)]() mutable {
            --self->_state.inFlight;
            self->respondWeb(*kept, std::move(response));
        });
    });
}

// Prepares the request on the I/O thread, charges the address's budget, and sends the store worker
// only what is still undecided. The shared outcome carries the reply from work to done.
void HttpSession::login(http::request<http::string_body> request) {
    auto outcome = std::make_shared<LoginReply>();
    auto self = shared_from_this();
    auto kept = std::make_shared<http::request<http::string_body>>(std::move(request));
    auto prepared = std::make_shared<PreparedLogin>(_state.protocol.prepareLogin(
        std::string((*kept)["application-id"]), std::string((*kept)["secret-key"]), kept->body()));
    prepared->address = _slot->address();
    // The I/O thread's pool scope lasts until run ends, so it is drained per login rather than
    // left to grow.
    engine::AutoreleasePool::shared().drain();
    // Only requests that pass the key check count against their address: refused ones spend nothing of the
    // budget an honest client behind the same address needs.
    if (!prepared->answered || prepared->reply.status != 403) {
        int wait = 0;
        {
            // The limiter has no lock of its own and serves sessions on different I/O threads, so
            // the state's mutex guards it.
            std::lock_guard<std::mutex> lock(_state.mutex);
            wait = _state.loginLimiter.admit(_slot->key(), LoginLimiter::isRegistration(kept->body()),
                                             LoginLimiter::Clock::now());
        }
        if (wait > 0) {
            EventLog::note(_slot->address(), "refused a login request: over the rate for its address");
            ServerMetrics::instance().refusal("login_rate");
            return respond(*kept, http::status::too_many_requests, "{}", wait);
        }
    }
    // Comes after the limiter, so a request answered without the store still spends budget unless
    // its status is 403.
    if (prepared->answered) {
        return respond(*kept, static_cast<http::status>(prepared->reply.status), prepared->reply.body);
    }
    StoreWorker::Task task;
    task.work = [outcome, prepared](CommandProcessor& processor) {
        *outcome = processor.executeLogin(*prepared);
        return outcome->status != 503;
    };
    // The prepared reply is sent only if committed is true; otherwise the client gets 503,
    // whatever work wrote into outcome.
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

// Passes through the store worker like a login, so an ok answer also shows that the worker still
// takes and finishes tasks.
void HttpSession::health(http::request<http::string_body> request) {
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
            const bool failing = self->_state.worker.failing();
            const bool ok = committed && *healthy && !failing;
            size_t connections = 0;
            {
                std::lock_guard<std::mutex> lock(self->_state.mutex);
                connections = self->_state.limiter.total();
            }
            // With a healthy database and a failing worker the status reads "store failing"; if
            // the task was not committed or the database is unhealthy, it reads "database
            // unavailable" even when the worker is failing too. Both are answered 503.
            const std::string body =
                std::string("{\"status\":\"") +
                (ok ? "ok" : failing && committed && *healthy ? "store failing" : "database unavailable") +
                "\",\"connections\":" + std::to_string(connections) +
                ",\"backlog\":" + std::to_string(self->_state.worker.backlog()) + "}";
            self->respond(*kept, ok ? http::status::ok : http::status::service_unavailable, body);
        });
    };
    dispatch(std::move(task), kept);
}

void HttpSession::dispatch(StoreWorker::Task task,
                           const std::shared_ptr<http::request<http::string_body>>& request) {
    _busy = true;
    // Counted before submit, since done may run on another thread before submit returns. The done
    // handlers of login and health take it down again, or the branch below when the task is
    // refused.
    ++_state.inFlight;
    if (!_state.worker.submit(std::move(task), _state.nextLane())) {
        --_state.inFlight;
        respond(*request, http::status::service_unavailable, "{}");
    }
}

void HttpSession::respond(const http::request<http::string_body>& request, http::status status,
                          std::string body, int retryAfter) {
    _busy = true;
    auto response = std::make_shared<http::response<http::string_body>>(status, request.version());
    response->set(http::field::server, "pendula-server");
    response->set(http::field::content_type, "application/json");
    if (retryAfter > 0) response->set(http::field::retry_after, std::to_string(retryAfter));
    response->keep_alive(request.keep_alive() && !_state.stopping);
    response->body() = std::move(body);
    // Works out Content-Length from the body, so it must follow the body's assignment.
    response->prepare_payload();
    write(response);
}

void HttpSession::respondWeb(const http::request<http::string_body>& request, WebResponse web) {
    auto response = std::make_shared<http::response<http::string_body>>(static_cast<http::status>(web.status),
                                                                         request.version());
    response->set(http::field::server, "pendula-server");
    response->set(http::field::content_type, web.contentType);
    // insert keeps repeated names, so two Set-Cookie headers both reach the client; set would
    // leave just the last.
    for (const auto& [name, value] : web.headers) response->insert(name, value);
    response->keep_alive(request.keep_alive() && !_state.stopping);
    const size_t length = web.body.size();
    if (request.method() != http::verb::head) response->body() = std::move(web.body);
    response->prepare_payload();
    // A HEAD answer has no body but states the length GET would have. For a page of 1200 bytes,
    // prepare_payload sees an empty body, so 1200 is put back after it.
    if (request.method() == http::verb::head) response->content_length(length);
    write(response);
}

void HttpSession::write(const std::shared_ptr<http::response<http::string_body>>& response) {
    _busy = true;
    auto self = shared_from_this();
    _stream.expires_after(kHttpTimeout);
    // async_write only refers to the message, so the handler captures response to keep it alive
    // until the write ends.
    http::async_write(_stream, *response, [self, response](error_code ec, size_t) {
        self->_busy = false;
        if (ec || !response->keep_alive()) {
            error_code ignored;
            // Closes the sending side alone: the client sees the end of the answer, while drain
            // can still read.
            self->_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
            if (!ec && self->_drainAfterAnswer) self->drain(0);
            return;
        }
        self->readRequest();
    });
}

void HttpSession::drain(size_t drained) {
    if (drained >= kDrainBytes) return;
    // Set on the first round only, so the time covers the whole drain and a client sending slowly
    // cannot extend it.
    if (drained == 0) _stream.expires_after(kDrainTime);
    // Reuses the same space each round, so memory stays small however much arrives. At 64 KiB a
    // read, the limit of 8 MiB takes at least 128 rounds.
    _buffer.clear();
    auto self = shared_from_this();
    _stream.async_read_some(_buffer.prepare(64 * 1024), [self, drained](error_code ec, size_t bytes) {
        if (ec) return;
        self->drain(drained + bytes);
    });
}
