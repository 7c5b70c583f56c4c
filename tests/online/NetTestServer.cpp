/*
 * Runs a loopback HTTP and WebSocket server on blocking Boost.Asio calls, with one thread
 * accepting and a further thread per connection. The constructor binds and starts accepting, and
 * each accepted socket moves into a session, which does the TLS handshake when asked. The session
 * then hands its stream to a shared template that answers one request or holds one WebSocket
 * conversation. A stopping flag is shared by these threads, but a blocked call does not notice it.
 * Destruction therefore wakes and joins the accept thread first, then waits for the sessions, so
 * clients must have closed their connections by then.
 */
#include "NetTestServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;

namespace {

// Copies by explicit length because a memory BIO's data is not null-terminated. The BIO keeps
// ownership of the bytes, so this must run before BIO_free.
std::string bioText(BIO* bio) {
    char* data = nullptr;
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(length));
}

NetTestServer::Certificate makeCertificate() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* cert = X509_new();
    // X.509 counts versions from zero: 2 means version 3, which the extensions below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starting 60 seconds in the past makes the certificate valid at once, even with slight clock
    // differences.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, cert, cert, nullptr, nullptr, 0);
    for (const auto& extension : {std::make_pair(NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1"),
                                  std::make_pair(NID_basic_constraints, "critical,CA:TRUE")}) {
        X509_EXTENSION* made = X509V3_EXT_conf_nid(nullptr, &context, extension.first, extension.second);
        // X509_add_ext stores a copy, so the original is still ours to free.
        X509_add_ext(cert, made, -1);
        X509_EXTENSION_free(made);
    }
    // The signature covers all the fields set above, so any change to the certificate must come
    // before this.
    X509_sign(cert, key, EVP_sha256());
    NetTestServer::Certificate out;
    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    out.certificatePem = bioText(certBio);
    BIO* keyBio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.keyPem = bioText(keyBio);
    BIO_free(certBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    out.certificateFile = "/tmp/pendula-test-cert-" + std::to_string(::getpid()) + ".pem";
    std::ofstream(out.certificateFile) << out.certificatePem;
    // A handler for atexit cannot capture, so the path has to be static. It is built before the
    // handler is registered, which means it is destroyed only after the handler has run.
    static const std::string removeAtExit = out.certificateFile;
    std::atexit([]() { std::remove(removeAtExit.c_str()); });
    return out;
}

template <class Stream>
void serve(Stream& stream, const std::atomic<bool>& stopping) {
    beast::error_code ec;
    beast::flat_buffer buffer;
    http::request<http::string_body> request;
    http::read(stream, buffer, request, ec);
    if (ec) return;
    if (websocket::is_upgrade(request)) {
        // The WebSocket layer only borrows the stream, so the caller still does the final
        // shutdown. The upgrade request was already consumed by http::read, hence accept takes it
        // as an argument.
        websocket::stream<Stream&> ws(stream);
        ws.accept(request, ec);
        while (!ec && !stopping) {
            beast::flat_buffer message;
            ws.read(message, ec);
            if (ec) return;
            const std::string text = beast::buffers_to_string(message.data());
            if (!ws.got_binary() && text == "close") {
                ws.close(websocket::close_code::normal, ec);
                // Closing only sends our close frame. Reading on until an error is how Beast
                // completes the closing handshake.
                beast::flat_buffer drain;
                while (!ec) ws.read(drain, ec);
                return;
            }
            if (!ws.got_binary() && text == "drop") {
                // Closes the TCP socket beneath the WebSocket and any TLS layer, so the client
                // gets no close frame.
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
        // Waits for a second request, which holds the connection open unanswered until the client
        // gives up.
        beast::flat_buffer more;
        http::request<http::string_body> never;
        http::read(stream, more, never, ec);
        return;
    }
    http::response<http::string_body> response;
    response.version(11);
    response.result(http::status::ok);
    // "/status/" is 8 characters long, so "/status/404" leaves "404" and the response gets status
    // 404.
    if (target.rfind("/status/", 0) == 0) response.result(static_cast<unsigned>(std::stoi(target.substr(8))));
    std::string echo = std::string(request.method_string()) + " " + target + "\n";
    for (const auto& field : request) {
        echo += std::string(field.name_string()) + ":" + std::string(field.value()) + "\n";
    }
    echo += "\n" + request.body();
    response.body() = echo;
    // One connection carries one request, and the client is told so. The payload headers are
    // computed from the body, so prepare_payload must follow its assignment.
    response.keep_alive(false);
    response.prepare_payload();
    http::write(stream, response, ec);
}

}  // namespace

const NetTestServer::Certificate& NetTestServer::testCertificate() {
    static const Certificate certificate = makeCertificate();
    return certificate;
}

struct NetTestServer::Impl {
    asio::io_context ioc;
    tcp::acceptor acceptor{ioc};
    ssl::context tls{ssl::context::tls_server};
    std::thread acceptThread;
    // Only the accept thread appends here. The destructor reads it after joining that thread, so
    // no lock is needed.
    std::vector<std::thread> sessions;
    std::atomic<bool> stopping{false};

    void session(tcp::socket socket, bool secure) {
        beast::error_code ec;
        if (!secure) {
            serve(socket, stopping);
            socket.shutdown(tcp::socket::shutdown_both, ec);
            return;
        }
        ssl::stream<tcp::socket> stream(std::move(socket), tls);
        stream.handshake(ssl::stream_base::server, ec);
        if (ec) return;
        serve(stream, stopping);
        stream.shutdown(ec);
    }
};

NetTestServer::NetTestServer(bool tls) : _impl(std::make_unique<Impl>()), _tls(tls) {
    if (tls) {
        const Certificate& certificate = testCertificate();
        _impl->tls.use_certificate_chain(asio::buffer(certificate.certificatePem));
        _impl->tls.use_private_key(asio::buffer(certificate.keyPem), ssl::context::pem);
    }
    // Port 0 lets the system pick a free port, which is read back after the bind.
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), 0);
    _impl->acceptor.open(endpoint.protocol());
    _impl->acceptor.bind(endpoint);
    _impl->acceptor.listen();
    _port = _impl->acceptor.local_endpoint().port();
    // Captures the Impl pointer, which stays valid because the destructor joins this thread before
    // releasing it.
    _impl->acceptThread = std::thread([impl = _impl.get(), tls]() {
        while (!impl->stopping) {
            beast::error_code ec;
            tcp::socket socket(impl->ioc);
            impl->acceptor.accept(socket, ec);
            if (ec || impl->stopping) return;
            impl->sessions.emplace_back(
                [impl, tls, s = std::move(socket)]() mutable { impl->session(std::move(s), tls); });
        }
    });
}

NetTestServer::~NetTestServer() {
    // Must be set before the waking connection, or the loop would treat that connection as a
    // client and block in accept again.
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

// The target is appended unchanged and needs its own leading slash, as in "/slow".
std::string NetTestServer::httpUrl(const std::string& target) const {
    return std::string(_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(_port) + target;
}

std::string NetTestServer::wsUrl(const std::string& target) const {
    return std::string(_tls ? "wss" : "ws") + "://127.0.0.1:" + std::to_string(_port) + target;
}
