#pragma once

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>

#include <memory>
#include <optional>
#include <string>

#include "server/pipeline/StoreWorker.h"
#include "server/transport/AsioNames.h"
#include "server/transport/WebHandler.h"

class ConnectionSlot;
struct ServerState;

// One HTTP connection: login requests, the health check, or the upgrade to a channel. Held by shared
// pointers (its own pending handlers; the server's list holds it weakly); after `enlist` every call runs on
// the session's strand.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(tcp::socket socket, std::shared_ptr<ConnectionSlot> slot, ServerState& state)
        : _stream(std::move(socket)), _slot(std::move(slot)), _state(state) {}

    ~HttpSession();

    // Counts the session among those a shutdown must close; any thread, before `start`.
    void enlist();

    // Reads the first request; on the session's strand.
    void start() { readRequest(); }

    // The session's strand.
    asio::any_io_executor executor() { return _stream.get_executor(); }

    // The server is going down: an idle connection closes now, a busy one after its answer.
    void beginShutdown();

private:
    void readRequest();

    void onRead(error_code ec);

    void login(http::request<http::string_body> request);

    void health(http::request<http::string_body> request);

    // A page, the API, the console or the metrics: the site answers, maybe from a store thread.
    void web(http::request<http::string_body> request);

    void dispatch(StoreWorker::Task task, const std::shared_ptr<http::request<http::string_body>>& request);

    // Answers `request`; a positive `retryAfter` adds a Retry-After header with those seconds.
    // Reads and discards what the client still sends of a refused request, up to kDrainBytes or kDrainTime,
    // so that the connection ends with a close the client sees after the answer rather than a reset.
    void drain(size_t drained);

    void respond(const http::request<http::string_body>& request, http::status status, std::string body,
                 int retryAfter = 0);
    void respondWeb(const http::request<http::string_body>& request, WebResponse web);
    void write(const std::shared_ptr<http::response<http::string_body>>& response);

    beast::tcp_stream _stream;
    std::shared_ptr<ConnectionSlot> _slot;
    ServerState& _state;
    beast::flat_buffer _buffer;
    std::optional<http::request_parser<http::string_body>> _parser;
    bool _busy = false;
    bool _drainAfterAnswer = false;
};
