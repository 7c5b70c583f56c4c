// Kills pendula-server with SIGKILL in the middle of traffic, restarts it on the same SQLite file and checks
// that every profile and run whose answer reached a client is in the database. Under
// tests/server/with_postgres.sh (PENDULA_TEST_POSTGRES set) the same on that PostgreSQL, whose store threads
// send their batches pipelined; the database itself is crashed and started again after the kill as well.
//   test_server_durability SERVER CONFIG WORKDIR
#include <fstream>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/base/Ref.h"
#include "game/online/GameConfig.h"
#include "protocol/StampData.h"
#include "protocol/ZlibText.h"
#include "server/rules/Credentials.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

// Each of the 12 players gets one thread and one Acknowledged slot. With two envelopes a round for
// 45 rounds, the most that can be acknowledged is 12 * 45 * 2 = 1080.
constexpr int kPlayers = 12;
// Each player stores at most this many runs, each on a level of its own, so none replaces another.
constexpr int kMaxRounds = 45;

// A plain int is enough because check() is called from main's thread only, never from the player
// threads. Any failure turns the exit status into 1.
int failures = 0;
void check(bool ok, const std::string& what) {
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok) ++failures;
}

// An empty port means the server never announced itself, even if the fork worked and pid is set,
// so callers test the port.
struct Server {
    pid_t pid = -1;
    std::string port;
};

// Starts the server and waits for its "listening on" line.
Server startServer(const std::string& binary, const std::string& database, const std::string& config) {
    int out[2];
    if (pipe(out) != 0) return {};
    Server server;
    server.pid = fork();
    if (server.pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        // The runs come right after their opponents: no match clock here.
        execl(binary.c_str(), binary.c_str(), "--match-slack-ms", "200000", "--port", "0", "--db", database.c_str(), "--config",
              config.c_str(), "--rate", "1000", "--burst", "1000", "--login-burst", "1000", nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1) {
        if (c != '\n') {
            line += c;
            continue;
        }
        const size_t at = line.find("listening on ");
        if (at != std::string::npos) {
            const std::string address = line.substr(at + 13);
            const size_t colon = address.find(':');
            server.port = address.substr(colon + 1, address.find(' ', colon) - colon - 1);
            break;
        }
        line.clear();
    }
    close(out[0]);
    return server;
}

// Returns a complete JSON string literal, surrounding quotes included, so callers splice it in
// without adding their own: {"a":1} becomes "{\"a\":1}".
std::string jsonString(const std::string& text) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
    return buffer.GetString();
}

// What a player got acknowledged.
struct Acknowledged {
    std::string uid;
    // Stays -1 until a profile answer arrives, which tells main there is no profile to look for.
    int lastAge = -1;
    int lastSentAge = -1;
    std::vector<std::string> runIds;
};

// Posts one login on an already connected socket and returns the named string field, or "" if the
// answer is not a JSON object holding it. Keep-alive lets the same socket carry the next login.
std::string login(tcp::socket& socket, const std::string& host, const GameConfig& keys,
                  const std::string& uid, const char* field) {
    http::request<http::string_body> request{http::verb::post, "/hollow-finch/login", 11};
    request.set(http::field::host, host);
    request.set("application-id", keys.getApplicationId());
    request.set("secret-key", keys.getSecretKey());
    request.keep_alive(true);
    request.body() = "{\"uid\":\"" + uid + "\", \"cmdHash\":\"Kill9abc:" + keys.getSharedKey() + "\"}";
    // Sets Content-Length from the body, so it has to come after the body is assigned.
    request.prepare_payload();
    http::write(socket, request);
    beast::flat_buffer buffer;
    http::response<http::string_body> response;
    http::read(socket, buffer, response);
    rapidjson::Document document;
    document.Parse(response.body().c_str());
    return document.IsObject() && document.HasMember(field) && document[field].IsString()
               ? document[field].GetString()
               : "";
}

// Sends envelopes until the connection breaks (the server was killed) or the rounds are done.
// The finish times of the seed runs of levels 0, 1 and 2.
constexpr int kSeedTimes[] = {9800, 12200, 10233};

void play(const std::string& port, const GameConfig& keys, const std::vector<std::string>& escapedRuns, Acknowledged& acked,
          std::mutex& mutex, std::atomic<int>& acknowledgements) {
    try {
        asio::io_context ioc;
        tcp::resolver resolver(ioc);
        const auto endpoints = resolver.resolve("127.0.0.1", port);
        tcp::socket socket(ioc);
        asio::connect(socket, endpoints);
        const std::string host = "127.0.0.1:" + port;
        const std::string uid = login(socket, host, keys, "-1", "uid");
        const std::string token = login(socket, host, keys, uid, "token");
        {
            std::lock_guard<std::mutex> lock(mutex);
            acked.uid = uid;
        }
        socket.close();
        websocket::stream<tcp::socket> ws(ioc);
        asio::connect(ws.next_layer(), endpoints);
        ws.handshake(host, "/hollow-finch/wsc");
        ws.binary(true);
        const std::string proof = "\"cmdHash\":\"abcd1234:" + keys.getSharedKey() + "\",\"uid\":\"" + uid +
                                  "\",\"token\":\"" + token + "\"";
        for (int round = 0; round < kMaxRounds; ++round) {
            const int age = 100 + round;
            const std::string profile = "{\"command_id\":1280," + proof +
                                        ",\"userData\":{\"age\":" + std::to_string(age) +
                                        ",\"rating\":" + std::to_string(round) + "}}";
            const int level = round < 3 ? round : 0;
            const std::string run =
                "{\"command_id\":1102," + proof + ",\"userWorldData\":{\"level\":" + std::to_string(level) +
                ",\"time\":" + std::to_string(kSeedTimes[level]) +
                ",\"score\":3,\"rating\":0,\"version\":1,\"worldDataJson\":" + escapedRuns[level] + "}}";
            // Runs only on the levels the server has scenes for, one each (a later run would replace it).
            for (const std::string* envelope : {&profile, round < 3 ? &run : &profile}) {
                if (envelope == &profile) {
                    std::lock_guard<std::mutex> lock(mutex);
                    acked.lastSentAge = age;
                }
                if (envelope == &run) {
                    // A run answers the opponent the server handed out for its level (its match ticket).
                    const std::string ask = "{\"command_id\":1101," + proof + ",\"userWorldData\":{\"level\":" +
                                            std::to_string(level) + ",\"version\":1}}";
                    ws.write(asio::buffer(ZlibText::compress(ask, 6)));
                    beast::flat_buffer opponent;
                    ws.read(opponent);
                }
                const std::string packed = ZlibText::compress(*envelope, 6);
                ws.write(asio::buffer(packed));
                beast::flat_buffer buffer;
                ws.read(buffer);
                const std::string data = beast::buffers_to_string(buffer.data());
                rapidjson::Document answer;
                answer.Parse(ZlibText::inflate(data.data(), data.size()).c_str());
                std::lock_guard<std::mutex> lock(mutex);
                if (envelope == &profile && answer.HasMember("userData")) {
                    acked.lastAge = answer["userData"]["age"].GetInt();
                } else if (answer.HasMember("userWorldData")) {
                    acked.runIds.push_back(answer["userWorldData"]["objectId"].GetString());
                }
                ++acknowledgements;
            }
        }
    } catch (const std::exception&) {
        // The server went away mid-traffic: that is the point.
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s SERVER CONFIG WORKDIR\n", argv[0]);
        return 2;
    }
    const std::string binary = argv[1];
    const std::string config = argv[2];
    const char* postgres = std::getenv("PENDULA_TEST_POSTGRES");
    const std::string database = postgres ? postgres : std::string(argv[3]) + "/durability.db";
    std::remove(database.c_str());
    if (postgres) {
        std::string error;
        auto fresh = ConnectionFactory::open(database, error);
        check(fresh && fresh->execute("DROP SCHEMA public CASCADE").ok && fresh->execute("CREATE SCHEMA public").ok,
              "an empty PostgreSQL database " + error);
    }
    GameConfig keys;
    if (!keys.loadFromFile(config)) return 2;

    // The shipped seed run of each level the rounds send runs on: the server re-simulates every run.
    std::vector<std::string> escapedRuns;
    for (int level = 0; level < 3; ++level) {
        std::ifstream in(std::string(PENDULA_SEED_DIR) + "/seed_" + std::to_string(level) + ".json", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        escapedRuns.push_back(jsonString(text.str()));
    }
    engine::AutoreleasePool::shared().drain();

    Server server = startServer(binary, database, config);
    check(server.pid > 0 && !server.port.empty(), "the server started");
    if (server.port.empty()) return 1;

    std::mutex mutex;
    std::atomic<int> acknowledgements{0};
    std::vector<Acknowledged> acked(kPlayers);
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.emplace_back(play, server.port, std::cref(keys), std::cref(escapedRuns),
                             std::ref(acked[size_t(i)]), std::ref(mutex), std::ref(acknowledgements));
    }
    // Kill it while the players are busy: once a fair share of the traffic is acknowledged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (acknowledgements < kPlayers * kMaxRounds / 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(server.pid, SIGKILL);
    waitpid(server.pid, nullptr, 0);
    for (auto& player : players) player.join();
    const int total = acknowledgements.load();
    if (postgres) {
        const char* restart = std::getenv("PENDULA_TEST_POSTGRES_RESTART");
        check(restart && std::system(restart) == 0, "PostgreSQL crashed and started again");
    }
    check(total > 0 && total < 2 * kPlayers * kMaxRounds,
          "killed mid-traffic after " + std::to_string(total) + " acknowledged envelopes");

    // The restarted server opens the same file (recovering the write-ahead log) and serves again.
    Server again = startServer(binary, database, config);
    check(!again.port.empty(), "the server restarted on the same database");
    if (!again.port.empty()) {
        kill(again.pid, SIGTERM);
        int status = 0;
        waitpid(again.pid, &status, 0);
        check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "the restarted server stopped cleanly");
    }

    std::string error;
    auto connection = ConnectionFactory::open(database, error);
    check(connection != nullptr, "the database opens: " + error);
    if (!connection) return 1;
    Store store(*connection);
    int profiles = 0, runs = 0, lost = 0;
    for (const Acknowledged& player : acked) {
        if (player.uid.empty()) continue;
        std::optional<AccountRecord> account;
        store.findAccountByUidHash(Credentials::digest(player.uid), account);
        if (!account) {
            ++lost;
            continue;
        }
        if (player.lastAge >= 0) {
            ++profiles;
            rapidjson::Document profile;
            profile.Parse(account->profile.c_str());
            const int age = profile.HasMember("age") ? profile["age"].GetInt() : -1;
            // The acknowledged value, or a later one that was committed just before the kill.
            if (age < player.lastAge || age > player.lastSentAge) ++lost;
        }
        for (const std::string& runId : player.runIds) {
            ++runs;
            std::optional<RunRecord> run;
            store.findRun(runId, run);
            if (!run || run->objectId != account->objectId) ++lost;
        }
    }
    check(profiles > 0 && runs > 0, std::to_string(profiles) + " acknowledged profiles and " +
                                        std::to_string(runs) + " acknowledged runs to look for");
    check(lost == 0, "nothing acknowledged was lost (" + std::to_string(lost) + " missing)");
    std::printf("%s\n", failures ? "FAILED" : "PASSED");
    return failures ? 1 : 0;
}
