// pendula-hostile-flood: the hostile loads of hostile-load.sh at the rate a hostile client could reach, each
// connection from a loopback source address of its own choosing (127.x.y.z):
//   limiter     registrations that pass the key check from --fill distinct addresses (default 100,500) as fast
//               as the server takes them, then --rate new addresses a second (default 670), each once (a
//               registration holds its address in the limiter's table longest); "filled" is printed when
//               the fill is done;
//   silent      --channels WebSocket channels (default 20,000), --per-address from each address (32), that
//               never send anything; each one closed is opened again half a second later;
//   unfinished  --channels channels (default 8,000) that each send 250 KB of a 256 KB frame and stop;
//   heavy       one account sending envelopes of 469 KB (a run's envelope) as fast as it can on 32 channels.
// It runs --seconds seconds (or until SIGTERM), then prints what it did and its own CPU (so that a reader sees whether the
// tool or the server set the pace). Only loopback servers are accepted.
#include <sys/resource.h>
#include <zlib.h>

#include <rapidjson/document.h>

#include <boost/asio/buffers_iterator.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/streambuf.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;
using Clock = std::chrono::steady_clock;

constexpr int kMaxChannels = 60000;
constexpr int kMaxSeconds = 3600;
constexpr auto kReopenDelay = std::chrono::milliseconds(500);
constexpr auto kRequestTimeout = std::chrono::seconds(10);
// The limiter's fill keeps this many logins in flight; the heavy flood uses this many channels.
constexpr int kFillInFlight = 256;
constexpr int kHeavyChannels = 32;

struct Keys {
    std::string applicationId, secretKey, sharedKey;
};

bool readKeys(const std::string& path, Keys& keys) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    rapidjson::Document document;
    document.Parse(text.str().c_str());
    if (document.HasParseError() || !document.IsObject()) return false;
    for (auto [name, field] : {std::pair{"applicationId", &keys.applicationId},
                               std::pair{"secretKey", &keys.secretKey}, std::pair{"sharedKey", &keys.sharedKey}}) {
        auto member = document.FindMember(name);
        if (member == document.MemberEnd() || !member->value.IsString()) return false;
        *field = member->value.GetString();
    }
    return true;
}

// Loopback address `index` (from 0) counted from 127.block.0.1 on, skipping the addresses ending in 0.
asio::ip::address_v4 source(int block, int index) {
    const unsigned hosts = unsigned(index) / 255;
    return asio::ip::address_v4((127u << 24) | ((unsigned(block) + hosts / 256) << 16) | ((hosts % 256) << 8) |
                                (unsigned(index) % 255 + 1));
}

// What the load did, counted by all threads.
struct Counters {
    std::atomic<long> statuses[6] = {};  // 0 (no answer), 2xx, 3xx, 4xx other than 429, 429, 5xx
    std::atomic<long> fillDone{0};
    std::atomic<long> steadyDone{0};
    std::atomic<long> opened{0}, closed{0}, failed{0}, open{0}, mostOpen{0};
    std::atomic<long> sent{0};
    std::atomic<long long> sentBytes{0};
    std::atomic<int> filling{0};
    double fillSeconds = 0;
    std::atomic<bool> stop{false};

    void count(int status) {
        const int slot = status == 0 ? 0 : status == 429 ? 4 : status < 300 ? 1 : status < 400 ? 2 : status < 500 ? 3 : 5;
        ++statuses[slot];
    }
    void opening() {
        ++opened;
        const long now = ++open;
        long most = mostOpen.load();
        while (now > most && !mostOpen.compare_exchange_weak(most, now)) {
        }
    }
};

std::string loginRequest(const std::string& host, const Keys& keys, const std::string& uid) {
    const std::string body = "{\"uid\":\"" + uid + "\",\"cmdHash\":\"Ab12Cd34:" + keys.sharedKey + "\"}";
    return "POST /hollow-finch/login HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\nConnection: close\r\napplication-id: " + keys.applicationId +
           "\r\nsecret-key: " + keys.secretKey + "\r\n\r\n" + body;
}

// One HTTP request on a connection of its own from `from`; `done` gets the status (0: no answer) and body.
class Request : public std::enable_shared_from_this<Request> {
public:
    using Done = std::function<void(int, const std::string&)>;
    static void start(asio::io_context& ioc, const tcp::endpoint& server, asio::ip::address_v4 from,
                      std::shared_ptr<const std::string> text, Done done) {
        auto self = std::shared_ptr<Request>(new Request(ioc, std::move(text), std::move(done)));
        self->run(server, from);
    }

private:
    Request(asio::io_context& ioc, std::shared_ptr<const std::string> text, Done done)
        : _socket(ioc), _timer(ioc), _text(std::move(text)), _done(std::move(done)) {}

    void run(const tcp::endpoint& server, asio::ip::address_v4 from) {
        error_code ec;
        _socket.open(tcp::v4(), ec);
        if (!ec) _socket.bind(tcp::endpoint(from, 0), ec);
        if (ec) return finish(0);
        auto self = shared_from_this();
        _timer.expires_after(kRequestTimeout);
        _timer.async_wait([self](error_code e) {
            if (!e) self->_socket.close();
        });
        _socket.async_connect(server, [self](error_code e) {
            if (e) return self->finish(0);
            asio::async_write(self->_socket, asio::buffer(*self->_text), [self](error_code e2, size_t) {
                if (e2) return self->finish(0);
                self->read();
            });
        });
    }

    void read() {
        auto self = shared_from_this();
        _socket.async_read_some(asio::buffer(_chunk), [self](error_code e, size_t n) {
            self->_answer.append(self->_chunk.data(), n);
            if (!e && self->_answer.size() < (1 << 20)) return self->read();
            // The server closes after its answer (Connection: close).
            int status = 0;
            if (self->_answer.compare(0, 5, "HTTP/") == 0 && self->_answer.size() > 12)
                status = std::atoi(self->_answer.c_str() + 9);
            self->finish(status);
        });
    }

    void finish(int status) {
        _timer.cancel();
        error_code ignored;
        _socket.close(ignored);
        const size_t body = _answer.find("\r\n\r\n");
        if (_done) _done(status, body == std::string::npos ? std::string() : _answer.substr(body + 4));
        _done = nullptr;
    }

    tcp::socket _socket;
    asio::steady_timer _timer;
    std::shared_ptr<const std::string> _text;
    Done _done;
    std::array<char, 4096> _chunk{};
    std::string _answer;
};

std::string upgradeRequest(const std::string& host) {
    return "GET /hollow-finch/wsc HTTP/1.1\r\nHost: " + host +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n"
           "Sec-WebSocket-Version: 13\r\n\r\n";
}

// A binary WebSocket frame head for `length` bytes, masked with a zero mask (the payload stays as it is).
std::string frameHead(size_t length) {
    std::string head = "\x82";
    if (length < 126) {
        head += char(0x80 | length);
    } else if (length < 65536) {
        head += char(0xFE);
        head += char(length >> 8);
        head += char(length & 0xFF);
    } else {
        head += char(0xFF);
        for (int shift = 56; shift >= 0; shift -= 8) head += char((length >> shift) & 0xFF);
    }
    return head + std::string(4, '\0');
}

// A channel that opens from `from`, sends `payload` once (may be empty), then reads and discards what comes
// until it is closed; then it opens again after a pause, until the load stops. With `repeat` it sends its
// payload again each time the last one is written (the heavy flood).
class Channel : public std::enable_shared_from_this<Channel> {
public:
    Channel(asio::io_context& ioc, const tcp::endpoint& server, asio::ip::address_v4 from,
            std::shared_ptr<const std::string> upgrade, std::shared_ptr<const std::string> payload, bool repeat,
            Counters& counters)
        : _ioc(ioc), _socket(ioc), _timer(ioc), _server(server), _from(from), _upgrade(std::move(upgrade)),
          _payload(std::move(payload)), _repeat(repeat), _counters(counters) {}

    void open() {
        if (_counters.stop) return;
        error_code ec;
        _socket = tcp::socket(_ioc);
        _socket.open(tcp::v4(), ec);
        if (!ec) _socket.set_option(asio::socket_base::reuse_address(true), ec);
        if (!ec) _socket.bind(tcp::endpoint(_from, 0), ec);
        if (ec) return failed();
        auto self = shared_from_this();
        _socket.async_connect(_server, [self](error_code e) {
            if (e) return self->failed();
            asio::async_write(self->_socket, asio::buffer(*self->_upgrade), [self](error_code e2, size_t) {
                if (e2) return self->failed();
                self->_head.consume(self->_head.size());
                asio::async_read_until(self->_socket, self->_head, "\r\n\r\n", [self](error_code e3, size_t n) {
                    if (e3) return self->failed();
                    const std::string line(asio::buffers_begin(self->_head.data()),
                                           asio::buffers_begin(self->_head.data()) + long(std::min<size_t>(n, 16)));
                    if (line.find(" 101 ") == std::string::npos) return self->failed();
                    self->_counters.opening();
                    if (!self->_payload->empty()) self->send();
                    self->discard();
                });
            });
        });
    }

private:
    void send() {
        auto self = shared_from_this();
        asio::async_write(_socket, asio::buffer(*_payload), [self](error_code e, size_t n) {
            if (e) return;  // the read side sees the close
            if (!self->_repeat) return;
            ++self->_counters.sent;
            self->_counters.sentBytes += static_cast<long long>(n);
            if (!self->_counters.stop) self->send();
        });
    }

    void discard() {
        auto self = shared_from_this();
        _socket.async_read_some(asio::buffer(_chunk), [self](error_code e, size_t) {
            if (!e && !self->_counters.stop) return self->discard();
            --self->_counters.open;
            ++self->_counters.closed;
            self->again();
        });
    }

    void failed() {
        ++_counters.failed;
        again();
    }

    void again() {
        error_code ignored;
        _socket.close(ignored);
        if (_counters.stop) return;
        auto self = shared_from_this();
        _timer.expires_after(kReopenDelay);
        _timer.async_wait([self](error_code e) {
            if (!e) self->open();
        });
    }

    asio::io_context& _ioc;
    tcp::socket _socket;
    asio::steady_timer _timer;
    tcp::endpoint _server;
    asio::ip::address_v4 _from;
    std::shared_ptr<const std::string> _upgrade;
    std::shared_ptr<const std::string> _payload;
    bool _repeat;
    Counters& _counters;
    asio::streambuf _head;
    std::array<char, 16384> _chunk{};
};

struct Options {
    std::string load, host;
    tcp::endpoint server;
    Keys keys;
    int seconds = 60;
    int threads = 1;
    // This process is part `part` of `parts` running the same load (each holds its share of the files).
    int part = 0, parts = 1;
    int workers() const { return threads * parts; }
    int worker(int thread) const { return part * threads + thread; }
    int fill = 100500;
    double rate = 670;
    int channels = -1;
    int perAddress = 32;
};

// One worker's share of the limiter load: fill addresses w, w + workers, ... then the steady rate.
void limiterLoad(asio::io_context& ioc, const Options& o, int thread, Counters& counters) {
    const int w = o.worker(thread), workers = o.workers();
    auto request = std::make_shared<const std::string>(loginRequest(o.host, o.keys, "-1"));
    auto next = std::make_shared<int>(w);
    auto inFlight = std::make_shared<int>(0);
    auto startedAt = Clock::now();
    auto steady = std::make_shared<asio::steady_timer>(ioc);
    auto steadyNext = std::make_shared<int>(0);
    // A steady rate shared by the workers; each sends every workers-th request of the schedule.
    const auto period = std::chrono::duration<double>(workers / o.rate);
    auto tick = std::make_shared<std::function<void(Clock::time_point)>>();
    *tick = [&ioc, &o, &counters, request, steady, steadyNext, period, tick, w, workers](Clock::time_point due) {
        if (counters.stop) return;
        const int index = o.fill + w + workers * (*steadyNext)++;
        Request::start(ioc, o.server, source(10, index), request, [&counters](int status, const std::string&) {
            counters.count(status);
            ++counters.steadyDone;
        });
        const auto after = due + std::chrono::duration_cast<Clock::duration>(period);
        steady->expires_at(after);
        steady->async_wait([tick, after](error_code e) {
            if (!e) (*tick)(after);
        });
    };
    auto fillOne = std::make_shared<std::function<void()>>();
    *fillOne = [&ioc, &o, &counters, request, next, inFlight, fillOne, tick, startedAt, workers]() {
        while (*inFlight < kFillInFlight / workers + 1 && *next < o.fill && !counters.stop) {
            const int index = *next;
            *next += workers;
            ++*inFlight;
            Request::start(ioc, o.server, source(10, index), request,
                           [&counters, &o, inFlight, fillOne, next, tick, startedAt](int status, const std::string&) {
                               counters.count(status);
                               ++counters.fillDone;
                               --*inFlight;
                               if (*next < o.fill) return (*fillOne)();
                               if (*inFlight == 0) {
                                   if (--counters.filling == 0) {
                                       counters.fillSeconds =
                                           std::chrono::duration<double>(Clock::now() - startedAt).count();
                                       std::printf("filled in %.1f s\n", counters.fillSeconds);
                                       std::fflush(stdout);
                                   }
                                   (*tick)(Clock::now());
                               }
                           });
        }
    };
    if (o.fill > 0) {
        (*fillOne)();
    } else {
        (*tick)(Clock::now());
    }
}

void channelLoad(asio::io_context& ioc, const Options& o, int thread, Counters& counters,
                 std::shared_ptr<const std::string> payload) {
    auto upgrade = std::make_shared<const std::string>(upgradeRequest(o.host));
    auto channels = std::make_shared<std::vector<std::shared_ptr<Channel>>>();
    for (int i = o.worker(thread); i < o.channels; i += o.workers())
        channels->push_back(std::make_shared<Channel>(ioc, o.server, source(50, i / o.perAddress), upgrade, payload,
                                                      false, counters));
    // Open them 250 at a time every 20 ms, so that the listen queue is not what refuses them.
    auto timer = std::make_shared<asio::steady_timer>(ioc);
    auto from = std::make_shared<size_t>(0);
    auto step = std::make_shared<std::function<void()>>();
    *step = [channels, timer, from, step, &counters]() {
        for (size_t end = std::min(channels->size(), *from + 250); *from < end; ++*from) (*channels)[*from]->open();
        if (*from >= channels->size() || counters.stop) return;
        timer->expires_after(std::chrono::milliseconds(20));
        timer->async_wait([step](error_code e) {
            if (!e) (*step)();
        });
    };
    (*step)();
}

// Registers one account and logs it in, then floods 469 KB run envelopes on kHeavyChannels channels.
void heavyLoad(asio::io_context& ioc, const Options& o, int thread, Counters& counters) {
    if (o.worker(thread) != 0) return;
    const auto from = source(90, 0);
    auto registration = std::make_shared<const std::string>(loginRequest(o.host, o.keys, "-1"));
    Request::start(ioc, o.server, from, registration, [&ioc, &o, &counters, from](int status, const std::string& body) {
        rapidjson::Document answer;
        answer.Parse(body.c_str());
        if (status != 200 || !answer.IsObject() || !answer.HasMember("uid") || !answer["uid"].IsString()) {
            std::fprintf(stderr, "heavy: registration failed (%d)\n", status);
            return;
        }
        const std::string uid = answer["uid"].GetString();
        auto login = std::make_shared<const std::string>(loginRequest(o.host, o.keys, uid));
        Request::start(ioc, o.server, from, login, [&ioc, &o, &counters, from, uid](int status2, const std::string& body2) {
            rapidjson::Document logged;
            logged.Parse(body2.c_str());
            if (status2 != 200 || !logged.IsObject() || !logged.HasMember("token") || !logged["token"].IsString()) {
                std::fprintf(stderr, "heavy: login failed (%d)\n", status2);
                return;
            }
            // A world text of random digits: it does not compress away, and still fits the largest
            // compressed message (about 200 of the 256 KB) while it inflates to 469 KB.
            std::minstd_rand draw(7);
            std::string world(469 * 1024, '0');
            for (char& c : world) c = char('0' + draw() % 10);
            const std::string text = "{\"command_id\":1102,\"cmdHash\":\"x1y2z3w4:" + o.keys.sharedKey +
                                     "\",\"uid\":\"" + uid + "\",\"token\":\"" + logged["token"].GetString() +
                                     "\",\"userWorldData\":{\"level\":0,\"version\":1,\"worldDataJson\":\"" + world +
                                     "\"}}";
            uLongf packedSize = compressBound(text.size());
            std::string packed(packedSize, '\0');
            compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                      reinterpret_cast<const Bytef*>(text.data()), text.size(), 6);
            packed.resize(packedSize);
            auto frame = std::make_shared<const std::string>(frameHead(packed.size()) + packed);
            auto upgrade = std::make_shared<const std::string>(upgradeRequest(o.host));
            for (int i = 0; i < kHeavyChannels; ++i)
                std::make_shared<Channel>(ioc, o.server, from, upgrade, frame, true, counters)->open();
        });
    });
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

int usage() {
    std::fprintf(stderr,
                 "usage: pendula-hostile-flood --server 127.0.0.1:PORT --config CONFIG.json\n"
                 "         --load limiter|silent|unfinished|heavy [--seconds S] [--threads T]\n"
                 "         [--fill N] [--rate R] [--channels N] [--per-address N] [--part K/P]\n"
                 "  limiter: registrations from N distinct addresses (default 100500) as fast as the server\n"
                 "           takes them, then R new addresses a second (default 670).\n"
                 "  silent: N channels (default 20000, at most %d), 32 per address, that send nothing.\n"
                 "  unfinished: N channels (default 8000) each sending 250 KB of a 256 KB frame.\n"
                 "  heavy: one account's 469 KB envelopes, as fast as possible on 32 channels.\n"
                 "  S seconds in all (default 60, at most %d) on T threads (default 1).\n"
                 "  --part K/P: this process does part K (from 0) of P processes running the same load\n"
                 "           (each holding its share of the sockets, under its own open-files limit).\n",
                 kMaxChannels, kMaxSeconds);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    std::string server, config;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--server") server = value;
        else if (arg == "--config") config = value;
        else if (arg == "--load") o.load = value;
        else if (arg == "--seconds") o.seconds = std::atoi(value.c_str());
        else if (arg == "--threads") o.threads = std::atoi(value.c_str());
        else if (arg == "--fill") o.fill = std::atoi(value.c_str());
        else if (arg == "--rate") o.rate = std::atof(value.c_str());
        else if (arg == "--channels") o.channels = std::atoi(value.c_str());
        else if (arg == "--per-address") o.perAddress = std::atoi(value.c_str());
        else if (arg == "--part" && std::sscanf(value.c_str(), "%d/%d", &o.part, &o.parts) == 2) continue;
        else return usage();
    }
    const size_t colon = server.rfind(':');
    error_code ec;
    const auto address = asio::ip::make_address(server.substr(0, colon == std::string::npos ? 0 : colon), ec);
    if (colon == std::string::npos || ec || !address.is_loopback()) {
        std::fprintf(stderr, "the server must be a loopback address and port (127.0.0.1:PORT)\n");
        return usage();
    }
    o.host = server;
    o.server = tcp::endpoint(address, static_cast<unsigned short>(std::atoi(server.c_str() + colon + 1)));
    if (!readKeys(config, o.keys)) {
        std::fprintf(stderr, "cannot read the keys of %s\n", config.c_str());
        return 1;
    }
    if (o.channels < 0) o.channels = o.load == "unfinished" ? 8000 : 20000;
    if (o.load != "limiter" && o.load != "silent" && o.load != "unfinished" && o.load != "heavy") return usage();
    if (o.seconds < 1 || o.seconds > kMaxSeconds || o.threads < 1 || o.threads > 64 || o.fill < 0 ||
        o.fill > 16 * 65000 || o.rate <= 0 || o.rate > 1e6 || o.channels > kMaxChannels || o.perAddress < 1 || o.parts < 1 || o.parts > 16 || o.part < 0 ||
        o.part >= o.parts)
        return usage();
    // Every channel and request is a file: as many as the hard limit allows.
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
    }

    Counters counters;
    if (o.load == "limiter") counters.filling = o.threads;
    // 250 KB of a 256 KB frame.
    auto unfinished = std::make_shared<const std::string>(frameHead(256 * 1024) + std::string(250 * 1024, 'u'));
    auto nothing = std::make_shared<const std::string>();
    std::vector<std::unique_ptr<asio::io_context>> contexts;
    std::vector<std::thread> threads;
    const double cpuAtStart = cpuSeconds();
    const auto started = Clock::now();
    for (int t = 0; t < o.threads; ++t) {
        contexts.push_back(std::make_unique<asio::io_context>(1));
        threads.emplace_back([&, t, context = contexts.back().get()]() {
            asio::io_context& ioc = *context;
            if (o.load == "limiter") limiterLoad(ioc, o, t, counters);
            else if (o.load == "silent") channelLoad(ioc, o, t, counters, nothing);
            else if (o.load == "unfinished") channelLoad(ioc, o, t, counters, unfinished);
            else heavyLoad(ioc, o, t, counters);
            // It stops after its time, or at SIGTERM or SIGINT, and reports either way.
            asio::steady_timer end(ioc, std::chrono::seconds(o.seconds));
            asio::signal_set signals(ioc, SIGTERM, SIGINT);
            const auto finish = [&]() {
                counters.stop = true;
                ioc.stop();
            };
            end.async_wait([finish](error_code e) {
                if (!e) finish();
            });
            signals.async_wait([finish](error_code e, int) {
                if (!e) finish();
            });
            ioc.run();
        });
    }
    for (std::thread& thread : threads) thread.join();
    const double wall = std::chrono::duration<double>(Clock::now() - started).count();
    const double cpu = cpuSeconds() - cpuAtStart;

    std::printf("%s load:", o.load.c_str());
    if (o.load == "limiter") {
        const long steady = counters.steadyDone;
        const double steadySeconds = counters.fillSeconds > 0 ? wall - counters.fillSeconds : 0;
        std::printf(" fill %ld logins of %d", long(counters.fillDone), o.fill);
        if (counters.fillSeconds > 0)
            std::printf(" in %.1f s (%.0f/s), steady %ld in %.1f s (%.0f/s, %.0f/s asked)", counters.fillSeconds,
                        o.fill / counters.fillSeconds, steady, steadySeconds,
                        steadySeconds > 0 ? steady / steadySeconds : 0.0, o.rate);
        std::printf("; answers: %ld 2xx, %ld 4xx, %ld 429, %ld 5xx, %ld none", long(counters.statuses[1]),
                    long(counters.statuses[3]), long(counters.statuses[4]), long(counters.statuses[5]),
                    long(counters.statuses[0]));
    } else {
        std::printf(" %ld channels opened, %ld closed by the server, %ld failed to open, %ld open at most, %ld at "
                    "the end",
                    long(counters.opened), long(counters.closed), long(counters.failed), long(counters.mostOpen),
                    long(counters.open));
        if (o.load == "heavy")
            std::printf("; %ld envelopes sent (%.0f MB, %.0f/s)", long(counters.sent),
                        double(counters.sentBytes) / 1e6, double(counters.sent) / wall);
    }
    std::printf("; tool CPU %.1f s in %.1f s (%.0f%% of its %d thread%s)\n", cpu, wall, 100 * cpu / wall / o.threads,
                o.threads, o.threads == 1 ? "" : "s");
    return 0;
}
