// The store threads alone on the match mix: P players each send 1000, 1101, 1102 (the medium seed run of
// level 0), 1280 and 1103 in turn, the next once the answer to the one before is out, through a StoreWorker
// (the envelopes are prepared once beforehand; the run's re-simulation and the network are left out). On
// SQLite (a file with full sync, in a temporary directory) and, when PENDULA_BENCH_POSTGRES names a
// PostgreSQL database (emptied first), on PostgreSQL with four store threads, pipelined and not. Compare the
// envelopes per second (items_per_second) of one run: the machine is shared.
//   PENDULA_BENCH_POSTGRES=postgresql://... bench_server_store
#include <benchmark/benchmark.h>

#include <rapidjson/document.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/base/Ref.h"
#include "protocol/CmdData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/pipeline/StoreWorker.h"
#include "server/rules/AccessKeys.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/PostgresConnection.h"
#include "server/storage/SeedRuns.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

const char kAppId[] = "A02E3D0A-F36C-4D63-B201-D24F7682B27C";
const char kSecret[] = "C3575FF3-E3C1-46C7-AFE2-D774B3800D55";
const char kShared[] = "gnUUH-rimS-b3hn";
constexpr int kPlayers = 200;

// Gives an empty string when the text is not a JSON object, or the key is absent or not a string,
// so preparePlayers can tell a failed login by an empty uid or token.
std::string member(const std::string& json, const char* key) {
    rapidjson::Document document;
    document.Parse(json.c_str());
    return document.IsObject() && document.HasMember(key) && document[key].IsString() ? document[key].GetString()
                                                                                       : "";
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The store threads' processors, each on a connection of its own, and the players' prepared envelopes.
struct Bench {
    // Each of these four leans on the one above: a store works on its connection, a processor on
    // its store, and the worker only borrows the processors. They are built in this order and
    // taken down in reverse.
    std::vector<std::unique_ptr<SqlConnection>> connections;
    std::vector<std::unique_ptr<Store>> stores;
    std::vector<std::unique_ptr<CommandProcessor>> processors;
    std::unique_ptr<StoreWorker> worker;
    struct Player {
        std::vector<std::shared_ptr<PreparedEnvelope>> envelopes;
        // Kept from envelope to envelope and from round to round. A player has at most one
        // envelope under way, so no two tasks use it at once.
        ChannelState channel;
    };
    std::vector<Player> players;
    std::string directory;

    // Builds a connection, store and processor per lane, then the worker over them all, then the
    // players. Lane 0 alone prepares the database, before the next lane connects, so lanes 1 to 3
    // open onto finished tables.
    bool open(const std::string& location, size_t lanes, bool pipelined, std::string& error) {
        for (size_t i = 0; i < lanes; ++i) {
            connections.push_back(ConnectionFactory::open(location, error));
            if (!connections.back()) return false;
            if (auto* postgres = dynamic_cast<PostgresConnection*>(connections.back().get()))
                postgres->setPipelining(pipelined);
            stores.push_back(std::make_unique<Store>(*connections.back()));
            if (i == 0) {
                // The benchmark library may call matchMix several times while it looks for an
                // iteration count, and each call opens a new Bench, so the schema is dropped each
                // time. SQLite needs none of this, as its directory has just been made.
                if (std::string(connections[0]->dialect()) == "postgresql" &&
                    (!connections[0]->execute("DROP SCHEMA public CASCADE").ok ||
                     !connections[0]->execute("CREATE SCHEMA public").ok)) {
                    error = "cannot empty the database";
                    return false;
                }
                if (!stores[0]->migrate(error) || !SeedRuns::plant(*stores[0], {0}, PENDULA_SEED_DIR, false, error))
                    return false;
            }
            RunLimits limits;
            limits.levels = RunValidator::loadLevels(PENDULA_LEVEL_DIR, limits.maxLevel, error);
            processors.push_back(
                std::make_unique<CommandProcessor>(*stores.back(), AccessKeys(kAppId, kSecret, kShared), limits));
        }
        std::vector<CommandProcessor*> borrowed;
        for (auto& processor : processors) borrowed.push_back(processor.get());
        worker = std::make_unique<StoreWorker>(borrowed);
        // Nothing has been submitted to the worker yet, so this thread can use processors[0]
        // itself to log in and prepare.
        return preparePlayers(error);
    }

    bool preparePlayers(std::string& error) {
        CommandProcessor& processor = *processors[0];
        const std::string run = readFile(std::string(PENDULA_SEED_DIR) + "/seed_0_medium.json");
        for (int i = 0; i < kPlayers; ++i) {
            const std::string hash = std::string("\"cmdHash\":\"Ab12Cd34:") + kShared + "\"";
            // The login with uid -1 yields the player's uid; a second login with that uid yields
            // the token. All five envelopes carry both.
            const std::string uid = member(processor.login(kAppId, kSecret, "{\"uid\":\"-1\"," + hash + "}").body, "uid");
            const std::string token =
                member(processor.login(kAppId, kSecret, "{\"uid\":\"" + uid + "\"," + hash + "}").body, "token");
            if (uid.empty() || token.empty()) {
                error = "cannot register the players";
                return false;
            }
            Player player;
            // This is also the order of sending: round takes the envelopes by index, 0 for 1000 up
            // to 4 for 1103.
            for (int id : {1000, 1101, 1102, 1280, 1103}) {
                CmdData* command = CmdData::create();
                command->setCommand_id(id);
                command->setCmdHash(std::string("abcd1234:") + kShared);
                command->setUid(uid);
                command->setToken(token);
                UserWorldData* world = UserWorldData::create();
                world->setLevel(0);
                world->setVersion(1);
                if (id == 1102) {
                    world->setScore(3);
                    world->setTime(62000);
                    world->setWorldDataJson(run);
                }
                if (id == 1280) {
                    UserData* profile = UserData::create();
                    profile->setMoney(100);
                    command->setUserData(profile);
                } else {
                    command->setWorldData(world);
                }
                auto prepared = std::make_shared<PreparedEnvelope>(processor.prepare(command->toJsonText(), "bench"));
                // One envelope that prepare does not pass stops the whole set-up, so the timed
                // rounds do not run on refused ones.
                if (!prepared->command || prepared->rejected || !prepared->runProblem.empty()) {
                    error = "envelope " + std::to_string(id) + " refused: " + prepared->runProblem;
                    return false;
                }
                player.envelopes.push_back(std::move(prepared));
            }
            players.push_back(std::move(player));
            engine::AutoreleasePool::shared().drain();
        }
        return true;
    }

    // Every player sends its five envelopes, each after the answer to the one before.
    void round() {
        // The tasks hold these locals and send by reference and run on the worker, so round must
        // not return before the last done. The wait at the end sees to that.
        std::mutex mutex;
        std::condition_variable finished;
        int left = static_cast<int>(players.size());
        std::function<void(size_t, size_t)> send = [&](size_t p, size_t k) {
            StoreWorker::Task task;
            Player& player = players[p];
            // Answers false when the storage failed. The retry step below clears the account kept
            // in the channel, so that nothing a failed attempt left there is used again.
            task.work = [&player, k](CommandProcessor& processor) {
                return !processor.execute(*player.envelopes[k], player.channel, "bench").storageFailed;
            };
            task.retry = [&player]() { player.channel.account.reset(); };
            // Sends the next envelope from inside the answer to the last. For k = 3 the envelope
            // at 4 goes out; for k = 4 the chain ends and left drops by one, from 200 down to 0.
            // The notify comes with the mutex held, so the waiter cannot return and destroy the
            // condition variable in the middle of the call.
            task.done = [&, p, k](bool) {
                if (k + 1 < players[p].envelopes.size()) return send(p, k + 1);
                std::lock_guard<std::mutex> lock(mutex);
                if (--left == 0) finished.notify_one();
            };
            worker->submit(std::move(task), p);
        };
        for (size_t p = 0; p < players.size(); ++p) send(p, 0);
        std::unique_lock<std::mutex> lock(mutex);
        finished.wait(lock, [&]() { return left == 0; });
    }

    // The worker goes first, as it holds plain pointers to the processors; the directory goes
    // last, once the SQLite file in it is closed. After a failed open the worker may still be
    // null, which reset allows.
    ~Bench() {
        worker.reset();
        processors.clear();
        stores.clear();
        connections.clear();
        if (!directory.empty()) std::system(("rm -rf '" + directory + "'").c_str());
    }
};

void matchMix(benchmark::State& state, const std::string& location, size_t lanes, bool pipelined) {
    Bench bench;
    std::string error;
    std::string where = location;
    if (where.empty()) {
        char pattern[] = "/tmp/pendula-store-bench.XXXXXX";
        if (!mkdtemp(pattern)) return state.SkipWithError("no temporary directory");
        // Set before open, so that the destructor removes the directory even when opening fails.
        bench.directory = pattern;
        where = bench.directory + "/bench.db";
    }
    if (!bench.open(where, lanes, pipelined, error)) return state.SkipWithError(error.c_str());
    // Only the rounds are timed. They replay the same envelopes on the database as the earlier
    // rounds left it, 200 * 5 = 1000 envelopes an iteration.
    for (auto _ : state) bench.round();
    state.SetItemsProcessed(state.iterations() * kPlayers * 5);
}

}  // namespace

int main(int argc, char** argv) {
    // Real time is used because the work happens on the store threads while this one waits.
    benchmark::RegisterBenchmark("MatchMix/sqlite", matchMix, std::string(), size_t(1), false)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    if (const char* postgres = std::getenv("PENDULA_BENCH_POSTGRES")) {
        for (bool pipelined : {true, false}) {
            benchmark::RegisterBenchmark(pipelined ? "MatchMix/postgresql_pipelined" : "MatchMix/postgresql_plain",
                                         matchMix, std::string(postgres), size_t(4), pipelined)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
