#include "NetTestServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

struct NetTestServer::Impl {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    std::thread acceptThread;
    std::vector<std::thread> sessions;
    std::atomic<bool> stopping{false};

    void session(tcp::socket socket) {
        beast::error_code ec;
        beast::flat_buffer buffer;
        http::request<http::string_body> request;
        http::read(socket, buffer, request, ec);
        if (ec) return;
        if (websocket::is_upgrade(request)) {
            websocket::stream<tcp::socket> ws(std::move(socket));
            ws.accept(request, ec);
            while (!ec && !stopping) {
                beast::flat_buffer message;
                ws.read(message, ec);
                if (ec) return;
                const std::string text = beast::buffers_to_string(message.data());
                if (!ws.got_binary() && text == "close") {
                    ws.close(websocket::close_code::normal, ec);
                    beast::flat_buffer drain;
                    while (!ec) ws.read(drain, ec);
                    return;
                }
                if (!ws.got_binary() && text == "drop") {
                    beast::get_lowest_layer(ws).close(ec);
                    return;
                }
                ws.text(!ws.got_binary());
                ws.write(message.data(), ec);
            }
            return;
        }
        const std::string target(request.target());
        if (target == "/slow") {
            char byte;
            socket.read_some(asio::buffer(&byte, 1), ec);
            return;
        }
        http::response<http::string_body> response;
        response.version(11);
        response.result(http::status::ok);
        if (target.rfind("/status/", 0) == 0)
            response.result(static_cast<unsigned>(std::stoi(target.substr(8))));
        std::string echo = std::string(request.method_string()) + " " + target + "\n";
        for (const auto& field : request) {
            echo += std::string(field.name_string()) + ":" + std::string(field.value()) + "\n";
        }
        echo += "\n" + request.body();
        response.body() = echo;
        response.prepare_payload();
        http::write(socket, response, ec);
        socket.shutdown(tcp::socket::shutdown_both, ec);
    }
};

NetTestServer::NetTestServer() : _impl(std::make_unique<Impl>()) {
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    _impl->acceptor.open(endpoint.protocol());
    _impl->acceptor.bind(endpoint);
    _impl->acceptor.listen();
    _port = _impl->acceptor.local_endpoint().port();
    _impl->acceptThread = std::thread([impl = _impl.get()]() {
        while (!impl->stopping) {
            beast::error_code ec;
            tcp::socket socket(impl->ioc);
            impl->acceptor.accept(socket, ec);
            if (ec || impl->stopping) return;
            impl->sessions.emplace_back(
                [impl, s = std::move(socket)]() mutable { impl->session(std::move(s)); });
        }
    });
}

NetTestServer::~NetTestServer() {
    _impl->stopping = true;
    beast::error_code ec;
    // Wake the accept loop with one last connection.
    tcp::socket waker(_impl->ioc);
    waker.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), _port), ec);
    _impl->acceptThread.join();
    waker.close(ec);
    _impl->acceptor.close(ec);
    // Every test closes its connections, which ends the session threads.
    for (auto& thread : _impl->sessions) thread.join();
}

std::string NetTestServer::httpUrl(const std::string& target) const {
    return "http://127.0.0.1:" + std::to_string(_port) + target;
}

std::string NetTestServer::wsUrl(const std::string& target) const {
    return "ws://127.0.0.1:" + std::to_string(_port) + target;
}
