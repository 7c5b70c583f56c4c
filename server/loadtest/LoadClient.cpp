#include "LoadClient.h"

#include <rapidjson/document.h>
#include <zlib.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/websocket.hpp>

#include <memory>
#include <optional>
#include <random>

#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/ReplyCompression.h"
#include "server/rules/MessageCodec.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using error_code = beast::error_code;
using Clock = std::chrono::steady_clock;

namespace {

// The run tail starts at this key and reaches to the end of the envelope, so whatever follows the
// run in the text belongs to the tail too.
const char kRunKey[] = "\"worldDataJson\":";

// Raw deflate of `text` at `level`; `finish` ends the stream, otherwise it stops byte-aligned after a sync
// flush so that another raw deflate may follow.
std::string rawDeflate(const std::string& text, int level, bool finish) {
    z_stream stream{};
    // Negative window bits make zlib leave out its header and checksum; compressEnvelope writes
    // both itself around the joined pieces.
    if (deflateInit2(&stream, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The whole text goes through a single deflate call, so the buffer must hold the complete
    // output. The 16 bytes on top of the bound leave room for the marker a sync flush appends.
    std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 16, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, finish ? Z_FINISH : Z_SYNC_FLUSH);
    out.resize(out.size() - stream.avail_out);
    deflateEnd(&stream);
    return out;
}

// One zlib stream of `text` at `level`; a text ending with the script's run tail reuses its deflated form.
std::string compressEnvelope(const std::string& text, const MatchScript& script) {
    const std::string& tail = script.runTail;
    if (tail.empty() || text.size() <= tail.size() ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return ReplyCompression::deflate(text, script.compression);
    }
    const std::string head = text.substr(0, text.size() - tail.size());
    const uLong headAdler =
        adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(head.data()), static_cast<uInt>(head.size()));
    const uLong adler = adler32_combine(headAdler, script.runTailAdler, static_cast<z_off_t>(tail.size()));
    // The zlib header of the level's class (RFC 1950), the head, the tail, then the whole text's Adler-32.
    const int level = script.compression;
    const unsigned char flags = level >= 7 ? 0xDA : level >= 6 ? 0x9C : level >= 2 ? 0x5E : 0x01;
    std::string out;
    out += static_cast<char>(0x78);
    out += static_cast<char>(flags);
    out += rawDeflate(head, level, false);
    out += script.runTailDeflated;
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xff);
    return out;
}

// A match after the first envelope (1000) of the channel, and a round of the light mix.
const int kMatch[] = {1101, 1102, 1280, 1103};
// Unlike a match round, a light round carries no 1102 and asks for 1000 again every time.
const int kLight[] = {1000, 1280, 1103, 1101};
const auto kStepTimeout = std::chrono::seconds(60);

// An answer inflates to at most this (the channel's read cap).
constexpr size_t kMaxAnswerBytes = 8 << 20;

// One answer's zlib stream inflated whole, its checksum checked; empty when it is not one.
std::string inflateAnswer(const void* data, size_t size) {
    std::string text;
    MessageCodec::inflate(static_cast<const char*>(data), size, kMaxAnswerBytes, text);
    return text;
}

// The first bytes of an answer's text (where the server writes its command id), without inflating the rest:
// inflating every 2102 answer (a whole run, 100 KB and more) whole was most of the tool's CPU.
std::string answerHead(const void* data, size_t size) {
    struct Inflater {
        Inflater() { ready = inflateInit(&stream) == Z_OK; }
        ~Inflater() { inflateEnd(&stream); }
        z_stream stream{};
        bool ready = false;
    };
    // One inflater per thread is reset for each answer, which saves allocating its window every
    // time.
    thread_local Inflater inflater;
    if (!inflater.ready || inflateReset(&inflater.stream) != Z_OK) return {};
    char head[64];
    inflater.stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    inflater.stream.avail_in = static_cast<uInt>(size);
    inflater.stream.next_out = reinterpret_cast<Bytef*>(head);
    inflater.stream.avail_out = sizeof head;
    // Inflating stops when the 64 bytes are full, so the stream's end and its checksum are
    // normally not reached. Z_BUF_ERROR only says that no further progress was possible, so what
    // has come out by then is still used.
    const int status = inflate(&inflater.stream, Z_SYNC_FLUSH);
    if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) return {};
    return std::string(head, sizeof head - inflater.stream.avail_out);
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string member(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember(key) || !document[key].IsString()) return {};
    return document[key].GetString();
}

// The envelope's id; the server writes it first, so most answers are read without parsing the rest.
int commandId(const std::string& json) {
    static const char kPrefix[] = "{\"command_id\":";
    // For a text starting {"command_id":2102, the digits are read up to the comma and give 2102.
    // The number counts only when a comma or brace follows, so one cut off at the end of a head is
    // not mistaken for a shorter id. The bound on id ends the loop after six digits at most, well
    // before an int could overflow.
    if (json.compare(0, sizeof kPrefix - 1, kPrefix) == 0) {
        int id = 0;
        size_t i = sizeof kPrefix - 1;
        while (i < json.size() && json[i] >= '0' && json[i] <= '9' && id < 100000) id = id * 10 + (json[i++] - '0');
        if (i < json.size() && (json[i] == ',' || json[i] == '}')) return id;
    }
    // Any other layout is parsed as JSON. A head cut off in mid-text is not valid JSON and gives
    // 0, which onAnswer takes as the sign to inflate the whole answer.
    rapidjson::Document document;
    document.Parse(json.c_str());
    if (!document.IsObject() || !document.HasMember("command_id") || !document["command_id"].IsNumber())
        return 0;
    return static_cast<int>(document["command_id"].GetDouble());
}

class Player : public std::enable_shared_from_this<Player> {
public:
    Player(asio::io_context& ioc, std::string host, std::string port, const MatchScript& script, int index,
           std::function<void()> ready, std::function<void(LoadResult)> done)
        : _ioc(ioc),
          _host(std::move(host)),
          _port(std::move(port)),
          _script(script),
          _index(index),
          _steps(envelopesPerPlayer(script)),
          _ready(std::move(ready)),
          _done(std::move(done)),
          _resolver(ioc),
          _http(ioc),
          _ws(ioc),
          _pause(ioc) {}

    // Resolves, connects and posts uid "-1", which asks for a registration. The endpoints are kept
    // because the websocket later connects to them without resolving again.
    void start() {
        _result.start = Clock::now();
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

    // A held player's channel closes.
    void release() {
        // Posted to the io_context, so the flags change in a handler of their own and not inside
        // the caller. A release that comes before the player is holding is remembered in
        // _released, and nextStep acts on it.
        auto self = shared_from_this();
        asio::post(_ioc, [self]() {
            self->_released = true;
            if (self->_holding) self->finish();
        });
    }

    // The run's time is up.
    void abandon() {
        auto self = shared_from_this();
        asio::post(_ioc, [self]() {
            // Nothing to do once the result has been reported. Otherwise closing the sockets makes
            // pending operations end with an error; their own calls to fail then find _done empty
            // and report nothing more.
            if (!self->_done) return;
            self->_result.timedOut = true;
            self->fail("still running at the time limit");
        });
    }

    // A paced player starts on its schedule.
    void begin(std::shared_ptr<const pace::PaceSchedule> schedule) {
        auto self = shared_from_this();
        asio::post(_ioc, [self, schedule = std::move(schedule)]() {
            // Ignored for a player that has ended or already has a sequence, so a second call
            // cannot restart the plan. It is meant to come after ready was called, since the first
            // envelope needs the open channel.
            if (self->_finished || !self->_done || self->_sequence) return;
            self->_schedule = schedule;
            self->_sequence.emplace(*schedule, self->_index);
            self->nextStep();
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
        // The clock starts before the write, so the login time covers sending the request, the
        // server's work and reading the whole answer.
        _sent = Clock::now();
        auto self = shared_from_this();
        http::async_write(_http, _request, [self](error_code ec, size_t) {
            if (ec) return self->fail("http write: " + ec.message());
            // A fresh response keeps nothing of the previous answer. The read buffer, in contrast,
            // is kept between requests, because a read may take in bytes beyond the end of its
            // message.
            self->_response = {};
            http::async_read(self->_http, self->_buffer, self->_response, [self](error_code ec, size_t) {
                if (ec) return self->fail("http read: " + ec.message());
                self->onLoginAnswer();
            });
        });
    }

    void onLoginAnswer() {
        _result.loginMs.push_back(millisecondsSince(_sent));
        _result.end = Clock::now();
        if (_response.result() != http::status::ok)
            return fail("login status " + std::to_string(_response.result_int()));
        const bool registered = _uid.empty();
        if (registered) {
            _uid = member(_response.body(), "uid");
            if (_uid.empty()) return fail("registration gave no uid");
            // The login mix measures registration and login in pairs; a player opens its channel on the
            // registration's token, as the game does.
            if (_script.mix == LoadMix::Login) return post(_uid);
        }
        _token = member(_response.body(), "token");
        if (_token.empty()) return fail("login gave no token");
        if (_script.mix == LoadMix::Login) {
            if (++_round < _script.rounds) {
                _uid.clear();
                return post("-1");
            }
            _result.ok = true;
            _http.close();
            return report();
        }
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
            // A run's envelope leaves in one write (the mask is applied in a buffer of this size), and
            // without waiting for the acknowledgement of what went before.
            self->_ws.write_buffer_bytes(1 << 20);
            beast::get_lowest_layer(self->_ws).socket().set_option(tcp::no_delay(true), ec);
            self->_ws.async_handshake(self->_host + ":" + self->_port, "/hollow-finch/wsc",
                                      [self](error_code ec) {
                                          if (ec) return self->fail("channel handshake: " + ec.message());
                                          if (!self->_script.paced) return self->nextStep();
                                          if (self->_ready) self->_ready();
                                      });
        });
    }

    // The part of a command hash before its colon: any characters, the server checks only the key.
    static std::string hashPrefix() {
        static const char kCharacters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
        thread_local std::minstd_rand draw(std::random_device{}());
        std::string prefix(8, '0');
        for (char& c : prefix) c = kCharacters[draw() % (sizeof kCharacters - 1)];
        return prefix;
    }

    std::string envelope(int id) {
        CmdData* command = CmdData::create();
        command->setCommand_id(id);
        command->setCmdHash(hashPrefix() + ":" + _script.sharedKey);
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
                world->setTime(kMatchRunMs);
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

    // How far this player's round is turned (commandAt): paced players by their index, others not at all.
    int turn() const { return _script.paced ? _index : 0; }

    // Whether another envelope is to be sent.
    bool hasStep() const {
        // A paced sequence decides alone. Without one, a set end time takes precedence over the
        // envelope count, so the count from envelopesPerPlayer applies only when neither is
        // present.
        if (_sequence) return _sequence->more();
        if (_script.until != Clock::time_point{}) return Clock::now() < _script.until;
        return _step < _steps;
    }

    void nextStep() {
        if (!hasStep()) {
            // Running out of steps ends the player, except in the held mix, which keeps the
            // channel open after its one envelope until release is called. Release may have come
            // already, hence the check after ready.
            if (_script.mix != LoadMix::Held) return finish();
            _holding = true;
            if (_ready) _ready();
            if (_released) finish();
            return;
        }
        // The client's level; the run every 1102 carries is deflated once, not once per player. Built
        // before a paced player waits for its time, so that it leaves on time.
        _outgoing = compressEnvelope(envelope(commandAt(_script.mix, _step, turn())), _script);
        if (_sequence) {
            const Clock::time_point at = _sequence->sendTime(Clock::now());
            // A send time still ahead is waited for; one that is due or past goes out at once.
            // When fail cancels the timer, the handler gets an error and sends nothing.
            if (at > Clock::now()) {
                auto self = shared_from_this();
                _pause.expires_at(at);
                _pause.async_wait([self](error_code ec) {
                    if (!ec) self->send();
                });
                return;
            }
        }
        send();
    }

    // Writes _outgoing and waits for its one answer. The text is a member because the asynchronous
    // write only refers to its bytes, which must stay unchanged until it completes.
    void send() {
        _sent = Clock::now();
        auto self = shared_from_this();
        _ws.binary(true);
        _ws.async_write(asio::buffer(_outgoing), [self](error_code ec, size_t) {
            if (ec) return self->fail("channel write: " + ec.message());
            // Cleared so that the buffer holds just the coming message; onAnswer treats its whole
            // content as one zlib stream.
            self->_wsBuffer.clear();
            self->_ws.async_read(self->_wsBuffer, [self](error_code ec, size_t) {
                if (ec) return self->fail("channel read: " + ec.message());
                self->onAnswer();
            });
        });
    }

    void onAnswer() {
        // Taken before any inflating or parsing, so the tool's own work on the answer does not
        // count as server time.
        const Clock::time_point answered = Clock::now();
        // The step has not moved since the send and only one envelope is under way, so this gives
        // the same id that was sent.
        const int id = commandAt(_script.mix, _step, turn());
        const auto packed = _wsBuffer.cdata();
        // The profile answers are read whole (the next 1280 builds on them); of the others only the id.
        const bool whole = id == 1000 || id == 1280;
        const std::string text =
            whole ? inflateAnswer(packed.data(), packed.size()) : answerHead(packed.data(), packed.size());
        int answer = commandId(text);
        // An id not at the head: the whole answer says it.
        if (!whole && answer == 0) answer = commandId(inflateAnswer(packed.data(), packed.size()));
        // A 1000 is answered by 1999 and a 1101 by 2102; the others come back under their own id.
        // Anything else ends the player as failed.
        const int expected = id == 1000 ? 1999 : id == 1101 ? 2102 : id;
        if (answer != expected)
            return fail("envelope " + std::to_string(id) + " answered by " + std::to_string(answer));
        if (whole) {
            // The profile as it stands, which the next 1280 builds on (as the game's client does).
            rapidjson::Document document;
            document.Parse(text.c_str());
            if (document.IsObject() && document.HasMember("userData") && document["userData"].IsObject()) {
                UserData* profile = UserData::create();
                profile->fromJsonObj(document["userData"]);
                _profile = profile->toJsonText();
                _rating = profile->getRating();
            }
        }
        // The sequence completes the timing of a paced envelope. Without pacing there is no
        // separate planned time, so the send time fills both places.
        _result.envelopes.push_back(_sequence ? _sequence->complete(id, _sent, answered)
                                              : pace::EnvelopeTiming{id, _sent, _sent, answered});
        _result.end = answered;
        ++_step;
        nextStep();
    }

    void finish() {
        // May be reached twice, for instance by a release arriving around the moment the player
        // starts holding; only the first call closes the channel. The report waits for the closing
        // handshake and goes out even if that fails.
        if (_finished) return;
        _finished = true;
        _result.ok = true;
        auto self = shared_from_this();
        _ws.async_close(websocket::close_code::normal, [self](error_code) { self->report(); });
    }

    void fail(const std::string& what) {
        _pause.cancel();
        _result.ok = false;
        _result.failure = what;
        _http.close();
        beast::get_lowest_layer(_ws).close();
        report();
    }

    void report() {
        if (!_done) return;
        // The callback is moved out and the member emptied before the call, so the result is
        // delivered once however many handlers still end in fail or finish.
        auto done = std::move(_done);
        _done = nullptr;
        done(std::move(_result));
    }

    asio::io_context& _ioc;
    std::string _host;
    std::string _port;
    // Borrowed, not copied: the script must outlive the player and stay unchanged while it runs.
    const MatchScript& _script;
    int _index;
    int64_t _steps;
    std::function<void()> _ready;
    std::function<void(LoadResult)> _done;
    tcp::resolver _resolver;
    tcp::resolver::results_type _endpoints;
    beast::tcp_stream _http;
    websocket::stream<beast::tcp_stream> _ws;
    http::request<http::string_body> _request;
    http::response<http::string_body> _response;
    beast::flat_buffer _buffer;
    beast::flat_buffer _wsBuffer;
    asio::steady_timer _pause;
    // Declared before the sequence made from it, so it is destroyed after it.
    std::shared_ptr<const pace::PaceSchedule> _schedule;
    std::optional<pace::PacedSequence> _sequence;
    std::string _outgoing;
    std::string _uid;
    std::string _token;
    // An empty object until the first profile answer arrives, so that a 1280 always has JSON to
    // build on.
    std::string _profile = "{}";
    int _rating = 0;
    int64_t _step = 0;
    int _round = 0;
    bool _holding = false;
    bool _released = false;
    bool _finished = false;
    Clock::time_point _sent;
    LoadResult _result;
};

}  // namespace

int commandAt(LoadMix mix, int64_t step, int turn) {
    const int64_t shift = turn % 4;
    switch (mix) {
        case LoadMix::Match: {
            if (step == 0) return 1000;
            const int id = kMatch[(step - 1 + shift) % 4];
            // A run needs its match's ticket (the server answers none without one): a player whose cycle
            // starts at the run asks for its opponent first.
            return step == 1 && id == 1102 ? 1101 : id;
        }
        case LoadMix::Light:
            return kLight[(step + shift) % 4];
        case LoadMix::Held:
        case LoadMix::Login:
            break;
    }
    return 1000;
}

// For 3 rounds a match takes 13 envelopes, the opening 1000 and three times four, and the light
// mix 12. The login mix gives 0 because it never opens the channel.
int64_t envelopesPerPlayer(const MatchScript& script) {
    switch (script.mix) {
        case LoadMix::Match:
            return 1 + 4 * static_cast<int64_t>(script.rounds);
        case LoadMix::Light:
            return 4 * static_cast<int64_t>(script.rounds);
        case LoadMix::Held:
            return 1;
        case LoadMix::Login:
            break;
    }
    return 0;
}

// Takes everything from the run's key to the end of a sample envelope and stores it as text,
// deflated form and checksum. The compression level must be set before, since the tail is deflated
// with it. A sample without the key leaves the script as it was, and envelopes are then compressed
// whole.
void prepareRunTail(MatchScript& script, const std::string& sampleEnvelope) {
    const size_t at = sampleEnvelope.find(kRunKey);
    if (at == std::string::npos) return;
    script.runTail = sampleEnvelope.substr(at);
    script.runTailDeflated = rawDeflate(script.runTail, script.compression, true);
    script.runTailAdler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(script.runTail.data()),
                                  static_cast<uInt>(script.runTail.size()));
}

PlayerHandle LoadClient::start(asio::io_context& ioc, const std::string& host, const std::string& port,
                               const MatchScript& script, int index, std::function<void()> ready,
                               std::function<void(LoadResult)> done) {
    auto player = std::make_shared<Player>(ioc, host, port, script, index, std::move(ready), std::move(done));
    player->start();
    // The three functions share ownership of the player, so they may be called after it has ended;
    // by then the done callback is used up and is not called again.
    return {[player]() { player->release(); }, [player]() { player->abandon(); },
            [player](std::shared_ptr<const pace::PaceSchedule> schedule) {
                player->begin(std::move(schedule));
            }};
}
