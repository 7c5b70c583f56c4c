#include "LoadClient.h"

#include <rapidjson/document.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "game/online/CmdData.h"
#include "game/online/UserData.h"
#include "game/online/UserWorldData.h"
#include "game/util/Utils.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

namespace {

const int kMatchSteps[] = {1000, 1101, 1102, 1280, 1103};
const auto kStepTimeout = std::chrono::seconds(60);

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string member(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember(key) || !document[key].IsString()) return {};
    return document[key].GetString();
}

int commandId(const std::string& json) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember("command_id") || !document["command_id"].IsNumber())
        return 0;
    return static_cast<int>(document["command_id"].GetDouble());
}

class Player : public std::enable_shared_from_this<Player> {
public:
    Player(asio::io_context& ioc, std::string host, std::string port, const MatchScript& script,
           std::function<void(LoadResult)> done)
        : _ioc(ioc),
          _host(std::move(host)),
          _port(std::move(port)),
          _script(script),
          _done(std::move(done)),
          _resolver(ioc),
          _http(ioc),
          _ws(ioc) {}

    void start() {
        auto self = shared_from_this();
        _resolver.async_resolve(_host, _port, [self](error_code ec, tcp::resolver::results_type results) {
            if (ec) return self->fail("resolve: " + ec.message());
            self->_endpoints = results;
            self->_http.expires_after(kStepTimeout);
            self->_http.async_connect(results, [self](error_code ec, const tcp::endpoint&) {
                if (ec) return self->fail("connect: " + ec.message());
                self->post("-1");
            });
        });
    }

private:
    void post(const std::string& uid) {
        _request = {http::verb::post, "/hollow-finch/login", 11};
        _request.set(http::field::host, _host + ":" + _port);
        _request.set("application-type", "REST");
        _request.set(http::field::content_type, "text/plain");
        _request.set(http::field::accept, "application/json");
        _request.set("application-id", _script.applicationId);
        _request.set("application-version", "v1");
        _request.set("secret-key", _script.secretKey);
        _request.keep_alive(true);
        _request.body() = "{\"uid\":\"" + uid + "\", \"cmdHash\":\"Load1234:" + _script.sharedKey + "\"}";
        _request.prepare_payload();
        _sent = Clock::now();
        auto self = shared_from_this();
        http::async_write(_http, _request, [self](error_code ec, size_t) {
            if (ec) return self->fail("http write: " + ec.message());
            self->_response = {};
            http::async_read(self->_http, self->_buffer, self->_response, [self](error_code ec, size_t) {
                if (ec) return self->fail("http read: " + ec.message());
                self->onLoginAnswer();
            });
        });
    }

    void onLoginAnswer() {
        _result.loginMs.push_back(millisecondsSince(_sent));
        if (_response.result() != http::status::ok)
            return fail("login status " + std::to_string(_response.result_int()));
        if (_uid.empty()) {
            _uid = member(_response.body(), "uid");
            if (_uid.empty()) return fail("registration gave no uid");
            return post(_uid);
        }
        _token = member(_response.body(), "token");
        if (_token.empty()) return fail("login gave no token");
        error_code ignored;
        _http.socket().shutdown(tcp::socket::shutdown_both, ignored);
        _http.close();
        auto self = shared_from_this();
        beast::get_lowest_layer(_ws).expires_after(kStepTimeout);
        beast::get_lowest_layer(_ws).async_connect(_endpoints, [self](error_code ec, const tcp::endpoint&) {
            if (ec) return self->fail("channel connect: " + ec.message());
            beast::get_lowest_layer(self->_ws).expires_never();
            self->_ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
            self->_ws.read_message_max(8 << 20);
            self->_ws.async_handshake(self->_host + ":" + self->_port, "/hollow-finch/wsc",
                                      [self](error_code ec) {
                                          if (ec) return self->fail("channel handshake: " + ec.message());
                                          self->nextStep();
                                      });
        });
    }

    std::string envelope(int id) {
        CmdData* command = CmdData::create();
        command->setCommand_id(id);
        command->setCmdHash(Utils::getRandStr(8) + ":" + _script.sharedKey);
        command->setUid(_uid);
        command->setToken(_token);
        UserWorldData* world = UserWorldData::create();
        world->setLevel(_script.level);
        world->setVersion(1);
        switch (id) {
            case 1101:
            case 1103:
                command->setWorldData(world);
                break;
            case 1102:
                world->setScore(3);
                world->setTime(85500);
                world->setRating(_rating);
                world->setWorldDataJson(_script.run);
                command->setWorldData(world);
                break;
            case 1280: {
                UserData* profile = UserData::create();
                profile->fromJsonString(_profile);
                profile->setMoney(profile->getMoney() + 80);
                profile->setRating(profile->getRating() + 30);
                profile->setNeedUpdate(true);
                command->setUserData(profile);
                break;
            }
            default:
                break;
        }
        return command->toJsonText();
    }

    void nextStep() {
        if (_step == sizeof kMatchSteps / sizeof kMatchSteps[0]) return finish();
        const int id = kMatchSteps[_step];
        _outgoing = Utils::compress_string(envelope(id), _script.compression);
        _sent = Clock::now();
        if (_step == 0) _result.channelStart = _sent;
        auto self = shared_from_this();
        _ws.binary(true);
        _ws.async_write(asio::buffer(_outgoing), [self](error_code ec, size_t) {
            if (ec) return self->fail("channel write: " + ec.message());
            self->_wsBuffer.clear();
            self->_ws.async_read(self->_wsBuffer, [self](error_code ec, size_t) {
                if (ec) return self->fail("channel read: " + ec.message());
                self->onAnswer();
            });
        });
    }

    void onAnswer() {
        const int id = kMatchSteps[_step];
        const double elapsed = millisecondsSince(_sent);
        const std::string packed = beast::buffers_to_string(_wsBuffer.data());
        const std::string text = Utils::decompress_string(packed.data(), packed.size());
        const int answer = commandId(text);
        const int expected = id == 1000 ? 1999 : id == 1101 ? 2102 : id;
        if (answer != expected)
            return fail("envelope " + std::to_string(id) + " answered by " + std::to_string(answer));
        if (id == 1000) {
            rapidjson::Document document;
            document.Parse(text.c_str());
            if (document.HasMember("userData")) {
                UserData* profile = UserData::create();
                profile->fromJsonObj(document["userData"]);
                _profile = profile->toJsonText();
                _rating = profile->getRating();
            }
        }
        _result.envelopeMs.emplace_back(id, elapsed);
        _result.channelEnd = Clock::now();
        ++_step;
        nextStep();
    }

    void finish() {
        _result.ok = true;
        auto self = shared_from_this();
        _ws.async_close(websocket::close_code::normal, [self](error_code) { self->report(); });
    }

    void fail(const std::string& what) {
        _result.ok = false;
        _result.failure = what;
        _http.close();
        beast::get_lowest_layer(_ws).close();
        report();
    }

    void report() {
        if (!_done) return;
        auto done = std::move(_done);
        _done = nullptr;
        done(std::move(_result));
    }

    asio::io_context& _ioc;
    std::string _host;
    std::string _port;
    const MatchScript& _script;
    std::function<void(LoadResult)> _done;
    tcp::resolver _resolver;
    tcp::resolver::results_type _endpoints;
    beast::tcp_stream _http;
    websocket::stream<beast::tcp_stream> _ws;
    http::request<http::string_body> _request;
    http::response<http::string_body> _response;
    beast::flat_buffer _buffer;
    beast::flat_buffer _wsBuffer;
    std::string _outgoing;
    std::string _uid;
    std::string _token;
    std::string _profile = "{}";
    int _rating = 0;
    size_t _step = 0;
    Clock::time_point _sent;
    LoadResult _result;
};

}  // namespace

void startLoadClient(asio::io_context& ioc, const std::string& host, const std::string& port,
                     const MatchScript& script, std::function<void(LoadResult)> done) {
    std::make_shared<Player>(ioc, host, port, script, std::move(done))->start();
}
