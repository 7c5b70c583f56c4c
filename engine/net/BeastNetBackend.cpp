/*
 * Carries HTTP POSTs and WebSocket client connections over Boost.Beast, plain or with TLS, as
 * chains of asynchronous steps on one io_context run by one thread. Each step's completion handler
 * starts the next: resolve, connect, TLS handshake if secure, then the exchange itself. The
 * handlers hold a shared pointer to their exchange or connection, which keeps it alive while an
 * operation is pending. Because all handlers share that thread, the connection state needs no
 * lock; public calls post their work there, and results and events are reported from there. The
 * TLS contexts are the exception: callers' threads fetch them, so a mutex guards them.
 */
#include "engine/net/BeastNetBackend.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/net/Url.h"

namespace engine {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;

namespace {

// Both variants have a tcp_stream at the bottom, so `get_lowest_layer` reaches the timeouts,
// `cancel` and `close` the same way in either.
template <bool Secure>
using StreamOf = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

// Prepares a TLS stream to talk to `host`: the name goes out in the handshake (SNI) and the peer's
// certificate must carry it.
bool prepareTls(beast::ssl_stream<beast::tcp_stream>& stream, const std::string& host, error_code& ec) {
    // Must come before the handshake, which sends the name. OpenSSL returns 0 on failure and
    // leaves the reason in its own error queue, hence the conversion to an error_code.
    if (!SSL_set_tlsext_host_name(stream.native_handle(), host.c_str())) {
        ec = error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category());
        return false;
    }
    // The callback adds the name check to the chain check; its verdict counts because `tlsFor`
    // sets `verify_peer` on the context.
    stream.set_verify_callback(ssl::host_name_verification(host));
    return true;
}

// Splits a "Name:value" header line; the value loses its leading spaces.
bool splitHeader(const std::string& line, std::string& name, std::string& value) {
    const size_t colon = line.find(':');
    // A line without a colon, or with nothing before it, has no name and is refused; the outputs
    // are then left as they were.
    if (colon == std::string::npos || colon == 0) return false;
    name = line.substr(0, colon);
    // For "X-Id:  7" the colon is at 4, the search starts at 5 and stops at 7, so the value is
    // "7". A value of nothing but spaces becomes empty.
    const size_t start = line.find_first_not_of(' ', colon + 1);
    value = start == std::string::npos ? std::string() : line.substr(start);
    return true;
}

// One HTTP POST from resolving to the response.
template <bool Secure>
class HttpExchange : public std::enable_shared_from_this<HttpExchange<Secure>> {
public:
    // `tls` is used by secure exchanges only (null for plain ones).
    HttpExchange(asio::io_context& ioc, ssl::context* tls, Url url, const HttpRequest& request,
                 std::function<void(HttpResponse)> done, BeastNetBackend::Timeouts timeouts)
        : _resolver(ioc), _deadline(ioc), _url(std::move(url)), _done(std::move(done)), _timeouts(timeouts) {
        // `if constexpr` is needed because the two stream types take different constructor
        // arguments; a secure exchange dereferences `tls`, so it must not be null there.
        if constexpr (Secure) {
            _stream = std::make_unique<StreamOf<Secure>>(ioc, *tls);
        } else {
            (void)tls;
            _stream = std::make_unique<StreamOf<Secure>>(ioc);
        }
        // 11 is Beast's notation for HTTP/1.1.
        _request = {http::verb::post, _url.target, 11};
        _request.set(http::field::host, _url.hostHeader());
        _request.set(http::field::user_agent, "Pendula");
        std::string name, value;
        // `set` replaces a field of the same name, so a caller's header overrides the Host and
        // User-Agent above, and of two lines with one name the later wins. Lines that do not split
        // are skipped.
        for (const std::string& line : request.headers) {
            if (splitHeader(line, name, value)) _request.set(name, value);
        }
        _request.body() = request.body;
        // Derives Content-Length from the body, so it has to follow the body assignment; coming
        // after the caller's headers, it also replaces a length given there.
        _request.prepare_payload();
        // A response body above the limit makes the read fail, and the exchange ends through
        // `fail`.
        _parser.body_limit(BeastNetBackend::kMaxMessageBytes);
    }

    // Must run on the I/O thread. The deadline spans the whole exchange from resolving to the
    // response, on top of the shorter connect limit.
    void start() {
        auto self = this->shared_from_this();
        _deadline.expires_after(_timeouts.request);
        _deadline.async_wait([self](error_code ec) {
            // `finish` cancels the timer, which lands here with an error: the exchange is already
            // over.
            if (ec) return;
            // Set before the cancels, so that the aborted step's `fail` reports "timed out" rather
            // than a cancelled operation.
            self->_timedOut = true;
            self->_resolver.cancel();
            beast::get_lowest_layer(*self->_stream).cancel();
        });
        _resolver.async_resolve(_url.host, _url.port,
                                [self](error_code ec, tcp::resolver::results_type results) {
                                    self->onResolve(ec, std::move(results));
                                });
    }

private:
    void onResolve(error_code ec, tcp::resolver::results_type results) {
        if (ec) return fail("resolve", ec);
        auto self = this->shared_from_this();
        // One time limit shared by the TCP connect and the TLS handshake; `onHandshake` lifts it.
        beast::get_lowest_layer(*_stream).expires_after(_timeouts.connect);
        beast::get_lowest_layer(*_stream).async_connect(
            results, [self](error_code ec, const tcp::endpoint&) { self->onConnect(ec); });
    }

    void onConnect(error_code ec) {
        if (ec) return fail("connect", ec);
        auto self = this->shared_from_this();
        if constexpr (Secure) {
            if (!prepareTls(*_stream, _url.host, ec)) return fail("tls", ec);
            _stream->async_handshake(ssl::stream_base::client,
                                     [self](error_code ec) { self->onHandshake(ec); });
        } else {
            // A plain stream has no TLS handshake, so it goes straight on to the common next step.
            onHandshake({});
        }
    }

    void onHandshake(error_code ec) {
        if (ec) return fail("tls handshake", ec);
        auto self = this->shared_from_this();
        // Sending and waiting for the answer may take longer than connecting; from here the
        // overall deadline alone limits them.
        beast::get_lowest_layer(*_stream).expires_never();
        http::async_write(*_stream, _request, [self](error_code ec, size_t) { self->onWrite(ec); });
    }

    void onWrite(error_code ec) {
        if (ec) return fail("write", ec);
        auto self = this->shared_from_this();
        http::async_read(*_stream, _buffer, _parser, [self](error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (ec) return fail("read", ec);
        HttpResponse response;
        const auto& message = _parser.get();
        response.responseCode = static_cast<long>(message.result_int());
        response.body = message.body();
        // Redirects are not followed: a 301 is reported as not succeeded with "HTTP status 301",
        // and its body is still handed over.
        response.succeeded = response.responseCode >= 200 && response.responseCode < 300;
        if (!response.succeeded)
            response.errorBuffer = "HTTP status " + std::to_string(response.responseCode);
        // The caller gets the response before the connection is wound down, so a slow peer cannot
        // delay it.
        finish(std::move(response));
        shutdown();
    }

    void shutdown() {
        auto self = this->shared_from_this();
        if constexpr (Secure) {
            // The TLS shutdown waits for the peer's answer, which may not come, so it gets a limit
            // of its own. The socket is closed whatever the outcome.
            beast::get_lowest_layer(*_stream).expires_after(_timeouts.connect);
            _stream->async_shutdown([self](error_code) { beast::get_lowest_layer(*self->_stream).close(); });
        } else {
            error_code ignored;
            _stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
            _stream->close();
        }
    }

    // Ends the exchange without a response; `step` prefixes the message, as in "connect: ...",
    // unless the deadline caused the failure.
    void fail(const char* step, error_code ec) {
        HttpResponse response;
        response.errorBuffer = _timedOut ? std::string("timed out") : std::string(step) + ": " + ec.message();
        finish(std::move(response));
        beast::get_lowest_layer(*_stream).close();
    }

    // Reports the result at most once: `_done` is emptied before the call, so a later `finish`
    // returns at the first line. Cancelling the deadline also lets its handler release its hold on
    // the exchange.
    void finish(HttpResponse response) {
        if (!_done) return;
        _deadline.cancel();
        auto done = std::move(_done);
        // A moved-from std::function is in an unspecified state, so it is cleared explicitly for
        // the test above.
        _done = nullptr;
        done(std::move(response));
    }

    tcp::resolver _resolver;
    asio::steady_timer _deadline;
    std::unique_ptr<StreamOf<Secure>> _stream;
    Url _url;
    // The request, parser and buffer are members because the asynchronous write and read use them
    // in place until they complete.
    http::request<http::string_body> _request;
    http::response_parser<http::string_body> _parser;
    beast::flat_buffer _buffer;
    std::function<void(HttpResponse)> _done;
    BeastNetBackend::Timeouts _timeouts;
    bool _timedOut = false;
};

// One WebSocket client connection. All state is touched on the I/O thread only; the public calls post there.
template <bool Secure>
class WsConnection : public WebSocketTransport, public std::enable_shared_from_this<WsConnection<Secure>> {
public:
    // `tls` is used by secure connections only (null for plain ones).
    WsConnection(asio::io_context& ioc, ssl::context* tls, Url url, std::shared_ptr<WebSocketEvents> events,
                 BeastNetBackend::Timeouts timeouts)
        : _ioc(ioc), _resolver(ioc), _url(std::move(url)), _events(std::move(events)), _timeouts(timeouts) {
        if constexpr (Secure) {
            _ws = std::make_unique<websocket::stream<StreamOf<Secure>>>(ioc, *tls);
        } else {
            (void)tls;
            _ws = std::make_unique<websocket::stream<StreamOf<Secure>>>(ioc);
        }
        // A longer incoming message makes the read fail, which ends the connection with an error.
        _ws->read_message_max(BeastNetBackend::kMaxMessageBytes);
    }

    void start() {
        auto self = this->shared_from_this();
        asio::post(_ioc, [self]() {
            if (self->_ended) return;
            self->_resolver.async_resolve(self->_url.host, self->_url.port,
                                          [self](error_code ec, tcp::resolver::results_type results) {
                                              self->onResolve(ec, std::move(results));
                                          });
        });
    }

    // Messages sent before the connection opens wait in the queue and `onHandshake` starts them;
    // those arriving after a close or the end are dropped.
    void send(std::string data, bool binary) override {
        auto self = this->shared_from_this();
        asio::post(_ioc, [self, data = std::move(data), binary]() mutable {
            if (self->_closing || self->_ended) return;
            self->_queue.emplace_back(std::move(data), binary);
            if (self->_open) self->writeNext();
        });
    }

    void close() override {
        auto self = this->shared_from_this();
        asio::post(_ioc, [self]() { self->beginClose(); });
    }

    // Dropping the events first makes the close silent. The drop is posted, so an event already
    // running on the I/O thread, or handled before the posted work, can still arrive after this
    // call returns.
    void abandon() override {
        auto self = this->shared_from_this();
        asio::post(_ioc, [self]() {
            self->_events.reset();
            self->beginClose();
        });
    }

private:
    void onResolve(error_code ec, tcp::resolver::results_type results) {
        // `beginClose` may have ended the connection while this step was pending; its handler
        // still runs and must not start another step. The later steps check for the same reason.
        if (_ended) return;
        if (ec) return fail("resolve", ec);
        auto self = this->shared_from_this();
        beast::get_lowest_layer(*_ws).expires_after(_timeouts.connect);
        beast::get_lowest_layer(*_ws).async_connect(
            results, [self](error_code ec, const tcp::endpoint&) { self->onConnect(ec); });
    }

    void onConnect(error_code ec) {
        if (_ended) return;
        if (ec) return fail("connect", ec);
        auto self = this->shared_from_this();
        if constexpr (Secure) {
            if (!prepareTls(_ws->next_layer(), _url.host, ec)) return fail("tls", ec);
            _ws->next_layer().async_handshake(ssl::stream_base::client,
                                              [self](error_code ec) { self->onTlsHandshake(ec); });
        } else {
            onTlsHandshake({});
        }
    }

    void onTlsHandshake(error_code ec) {
        if (_ended) return;
        if (ec) return fail("tls handshake", ec);
        auto self = this->shared_from_this();
        // The WebSocket stream keeps its own timeouts from here on.
        beast::get_lowest_layer(*_ws).expires_never();
        websocket::stream_base::timeout timeout =
            websocket::stream_base::timeout::suggested(beast::role_type::client);
        // The WebSocket handshake gets a fresh span of the connect limit. With a limit of 10 s,
        // TCP and TLS share the first 10 s and the upgrade may take another 10 s.
        timeout.handshake_timeout = _timeouts.connect;
        _ws->set_option(timeout);
        _ws->async_handshake(_url.hostHeader(), _url.target,
                             [self](error_code ec) { self->onHandshake(ec); });
    }

    void onHandshake(error_code ec) {
        if (_ended) return;
        if (ec) return fail("handshake", ec);
        // Set before `onOpen`. A send or close made inside that callback is posted, so it runs
        // after this handler, when reading has started and the earlier messages are on their way.
        _open = true;
        if (_events) _events->onOpen();
        if (_ended) return;
        readNext();
        writeNext();
    }

    // Keeps one read pending while the connection lives. Beast also handles pings and the peer's
    // close frame inside a read, so it is needed even when no message is expected.
    void readNext() {
        auto self = this->shared_from_this();
        _ws->async_read(_readBuffer, [self](error_code ec, size_t) { self->onRead(ec); });
    }

    void onRead(error_code ec) {
        if (_ended) return;
        if (ec) {
            // The peer's proper close, or any read error after our own close began, counts as a
            // normal end; other errors are failures.
            if (ec == websocket::error::closed || _closing) return end(false, {});
            return fail("read", ec);
        }
        if (_events) _events->onMessage(beast::buffers_to_string(_readBuffer.data()), _ws->got_binary());
        // A read appends to the buffer, so without this the next message would start with the
        // bytes of this one.
        _readBuffer.consume(_readBuffer.size());
        if (!_ended) readNext();
    }

    void writeNext() {
        // Beast allows one write at a time. A message queued during a write is picked up by that
        // write's completion handler.
        if (_writing || _ended) return;
        if (_queue.empty()) {
            // The close frame goes out once the queue is empty. If A is being written, B is queued
            // and close is called, then A finishes, B is written, and the close follows.
            if (_closing) sendClose();
            return;
        }
        _writing = true;
        auto self = this->shared_from_this();
        _ws->binary(_queue.front().second);
        // The write reads the string in place, so the entry is popped in the handler and not here;
        // adding to the back of a deque does not move its front element.
        _ws->async_write(asio::buffer(_queue.front().first), [self](error_code ec, size_t) {
            self->_writing = false;
            if (self->_ended) return;
            if (ec) return self->fail("write", ec);
            self->_queue.pop_front();
            self->writeNext();
        });
    }

    // Runs on the I/O thread; repeated closes do nothing. An open connection still sends what is
    // queued, while one that is still connecting is cut off and its queue dropped.
    void beginClose() {
        if (_ended || _closing) return;
        _closing = true;
        if (!_open) {
            // Still connecting: stop where we are.
            _resolver.cancel();
            beast::get_lowest_layer(*_ws).close();
            return end(false, {});
        }
        writeNext();
    }

    void sendClose() {
        if (_closeSent) return;
        _closeSent = true;
        auto self = this->shared_from_this();
        // The result is ignored: after a requested close, success and failure both end as
        // `onClose`. The pending read may notice the close first, and then `end` here does
        // nothing.
        _ws->async_close(websocket::close_code::normal, [self](error_code) {
            self->end(false, {});
            beast::get_lowest_layer(*self->_ws).close();
        });
    }

    void fail(const char* step, error_code ec) {
        // The end is recorded before the socket closes, so the handlers that the closing aborts
        // find `_ended` set and report nothing more.
        end(true, std::string(step) + ": " + ec.message());
        beast::get_lowest_layer(*_ws).close();
    }

    // Reports the end once: a close, or an error with `what`.
    void end(bool error, std::string what) {
        if (_ended) return;
        _ended = true;
        _queue.clear();
        // Moving the pointer out releases the connection's share of the events after this last
        // call. It is null after `abandon`, and then nothing is reported.
        auto events = std::move(_events);
        if (!events) return;
        if (error) {
            events->onError(std::move(what));
        } else {
            events->onClose();
        }
    }

    // Owned by the backend, which must outlive calls on this transport, since each of them posts
    // here.
    asio::io_context& _ioc;
    tcp::resolver _resolver;
    std::unique_ptr<websocket::stream<StreamOf<Secure>>> _ws;
    Url _url;
    std::shared_ptr<WebSocketEvents> _events;
    BeastNetBackend::Timeouts _timeouts;
    beast::flat_buffer _readBuffer;
    // Messages not yet fully written, oldest first; the flag is true for binary and false for
    // text.
    std::deque<std::pair<std::string, bool>> _queue;
    bool _open = false;
    bool _writing = false;
    // Set by the first close and never cleared: no more sends are accepted, and read errors count
    // as a normal end.
    bool _closing = false;
    bool _closeSent = false;
    bool _ended = false;
};

// A connection that never got started (bad URL, unreadable certificate file): it reports its error once,
// from the I/O thread like every other event.
class FailedTransport : public WebSocketTransport {
public:
    // These do nothing because there is no connection; `openWebSocket` has already posted the
    // error.
    void send(std::string, bool) override {}
    void close() override {}
    void abandon() override {}
};

}  // namespace

// Owns the I/O thread, its io_context and the TLS contexts shared by the connections.
class BeastNetBackend::Impl {
public:
    // The work guard keeps `run` from returning while nothing is pending. The thread starts in the
    // body, when all the members it could reach are built.
    explicit Impl(Timeouts timeouts) : timeouts(timeouts), work(asio::make_work_guard(ioc)) {
        thread = std::thread([this]() { ioc.run(); });
    }

    // `stop` makes `run` return without waiting for pending operations, so unfinished requests get
    // no callback. The join means the backend must not be destroyed from one of its own callbacks,
    // which run on that thread.
    ~Impl() {
        work.reset();
        ioc.stop();
        thread.join();
    }

    // The TLS settings for `caFile` ("" is the system's trust store); null when the file cannot be read.
    // Made on first use: reading the trust store costs tens of milliseconds a plain connection never needs.
    ssl::context* tlsFor(const std::string& caFile) {
        // Held while the files are read too, so two threads asking for the same file at once load
        // it once.
        std::lock_guard<std::mutex> lock(mutex);
        auto found = contexts.find(caFile);
        if (found != contexts.end()) return found->second.get();
        auto context = std::make_unique<ssl::context>(ssl::context::tls_client);
        error_code ec;
        // Errors from the system's store and the extra trust file are not reported here; a
        // certificate that then lacks its root fails in the handshake.
        context->set_default_verify_paths(ec);
        if (!timeouts.extraTrust.empty()) context->load_verify_file(timeouts.extraTrust, ec);
        if (!caFile.empty()) {
            ec = {};
            // Adds to the system's trust instead of replacing it. A failure is not cached, so a
            // later call tries the file again.
            context->load_verify_file(caFile, ec);
            if (ec) return nullptr;
        }
        // Without this a client handshake would accept a certificate that failed verification.
        context->set_verify_mode(ssl::verify_peer);
        // Entries are never removed and each context has its own allocation, so the returned
        // pointer stays valid as long as the backend. A file that changes on disk later is not
        // read again.
        return contexts.emplace(caFile, std::move(context)).first->second.get();
    }

    size_t contextCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return contexts.size();
    }

    asio::io_context ioc;
    Timeouts timeouts;
    asio::executor_work_guard<asio::io_context::executor_type> work;
    std::mutex mutex;
    // By certificate file; "" is the system's trust store alone.
    std::map<std::string, std::unique_ptr<ssl::context>> contexts;
    std::thread thread;
};

BeastNetBackend::BeastNetBackend() : BeastNetBackend(Timeouts{}) {}

BeastNetBackend::BeastNetBackend(Timeouts timeouts) : _impl(std::make_unique<Impl>(timeouts)) {}

// Defined here, where `Impl` is complete, because the unique_ptr's deleter needs the full type.
BeastNetBackend::~BeastNetBackend() = default;

void BeastNetBackend::performHttp(const HttpRequest& request, std::function<void(HttpResponse)> done) {
    const auto url = Url::parse(request.url);
    if (!url || (url->scheme != "http" && url->scheme != "https")) {
        // Posted rather than called directly, so `done` runs on the I/O thread for a bad URL as
        // well and never inside this call.
        asio::post(_impl->ioc, [done]() {
            HttpResponse response;
            response.errorBuffer = "unsupported URL";
            done(std::move(response));
        });
        return;
    }
    if (url->isSecure()) {
        // An empty file name never gives a null context. The first secure request loads the trust
        // store on the caller's thread.
        auto exchange = std::make_shared<HttpExchange<true>>(_impl->ioc, _impl->tlsFor(""), *url, request,
                                                             std::move(done), _impl->timeouts);
        // The exchange is built on the caller's thread but started on the I/O thread; the posted
        // handler keeps it alive until then.
        asio::post(_impl->ioc, [exchange]() { exchange->start(); });
    } else {
        auto exchange = std::make_shared<HttpExchange<false>>(_impl->ioc, nullptr, *url, request,
                                                              std::move(done), _impl->timeouts);
        asio::post(_impl->ioc, [exchange]() { exchange->start(); });
    }
}

std::shared_ptr<WebSocketTransport> BeastNetBackend::openWebSocket(const std::string& url,
                                                                   const std::string& caFile,
                                                                   std::shared_ptr<WebSocketEvents> events) {
    const auto parsed = Url::parse(url);
    const bool secure = parsed && parsed->isSecure();
    // Null for a plain URL, which needs no context, and for an unreadable file; `secure` tells the
    // two apart below.
    ssl::context* tls = secure ? _impl->tlsFor(caFile) : nullptr;
    if (!parsed || (parsed->scheme != "ws" && parsed->scheme != "wss") || (secure && !tls)) {
        const std::string what = secure && !tls ? "cannot read the certificate file" : "unsupported URL";
        // The handler holds its own share of `events`, so they live until the error is delivered.
        // The caller gets a usable transport here too, never null.
        asio::post(_impl->ioc, [events, what]() { events->onError(what); });
        return std::make_shared<FailedTransport>();
    }
    if (parsed->isSecure()) {
        auto connection = std::make_shared<WsConnection<true>>(_impl->ioc, tls, *parsed, std::move(events),
                                                               _impl->timeouts);
        // `start` posts itself, and it does so before the caller has the transport, so the
        // caller's first send or close is queued behind it.
        connection->start();
        return connection;
    }
    auto connection =
        std::make_shared<WsConnection<false>>(_impl->ioc, nullptr, *parsed, std::move(events), _impl->timeouts);
    connection->start();
    return connection;
}

// Counts distinct certificate files loaded, not connections: opening with "", "a.pem" and "a.pem"
// again gives 2.
size_t BeastNetBackend::tlsContextsMade() const {
    return _impl->contextCount();
}

}  // namespace engine
