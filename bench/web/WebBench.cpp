/*
 * Times the server's metrics and its web board: counting envelopes, rendering the metrics text,
 * and reading pages of a level board from SQLite. Both metrics benchmarks use the one
 * ServerMetrics instance of the process, so rendering also covers whatever was counted before it.
 * The board benchmark reads through a WebStore on the fixture's connection, and the fixture fills
 * its database outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "server/storage/ConnectionFactory.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/metrics/Metrics.h"
#include "server/web/WebStore.h"

namespace {

// One envelope counted with its outcome and latency, as every channel envelope is; threads count at once.
void BM_CountEnvelope(benchmark::State& state) {
    ServerMetrics& metrics = ServerMetrics::instance();
    double seconds = 0.0001 * (state.thread_index() + 1);
    for (auto _ : state) {
        metrics.envelope(1102, ServerMetrics::Outcome::Answered, seconds);
        seconds += 1e-7;
    }
}
BENCHMARK(BM_CountEnvelope)->Threads(1)->Threads(8);

void BM_RenderMetrics(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(ServerMetrics::instance().render());
}
BENCHMARK(BM_RenderMetrics);

// A level board of 1,000 players in an SQLite file, as the server keeps it.
class Board : public benchmark::Fixture {
public:
    void SetUp(const benchmark::State&) override {
        // SetUp is called again for further runs and offsets; an open database is kept, which is
        // also why TearDown does nothing.
        if (db) return;
        std::string error;
        path = "/tmp/pendula-bench-web-" + std::to_string(::getpid()) + ".db";
        db = ConnectionFactory::open(path, error);
        store = std::make_unique<Store>(*db);
        store->migrate(error);
        db->begin();
        for (int i = 0; i < 1000; ++i) {
            char id[33];
            std::snprintf(id, sizeof id, "%032x", i);
            AccountRecord account;
            account.objectId = id;
            account.uidHash = std::string("u") + id;
            account.tokenHash = "t";
            account.createdMs = i;
            account.name = "Runner " + std::to_string(i);
            account.profile = "{\"name\":\"" + account.name + "\",\"objectId\":\"" + id + "\",\"rating\":" +
                              std::to_string(i) + ",\"skin\":3}";
            store->createAccount(account);
            RunRecord run;
            run.runId = std::string("r") + id;
            run.objectId = id;
            run.level = 0;
            run.score = 3;
            // Scatters the times so that they do not follow the order of insertion: i = 13 gives
            // 102947 % 100000 = 2947, so 32947. 7919 shares no factor with 100000, so all 1,000
            // times differ.
            run.timeMs = 30000 + (i * 7919) % 100000;
            run.version = 1;
            run.world = "{}";
            run.createdMs = i;
            store->storeRun(run);
        }
        db->commit();
    }
    void TearDown(const benchmark::State&) override {}
    ~Board() override {
        // The store goes before the connection it uses, and the connection before its files,
        // including SQLite's -wal and -shm beside the database.
        store.reset();
        db.reset();
        std::remove(path.c_str());
        std::remove((path + "-wal").c_str());
        std::remove((path + "-shm").c_str());
    }
    std::string path;
    std::unique_ptr<SqlConnection> db;
    std::unique_ptr<Store> store;
};

// The page's query: the first, a middle and the last page of 50.
BENCHMARK_DEFINE_F(Board, BM_BoardPage)(benchmark::State& state) {
    WebStore web(*db);
    const int64_t offset = state.range(0);
    for (auto _ : state) {
        WebBoardPage page;
        web.boardPage(0, offset, 50, page);
        benchmark::DoNotOptimize(page.rows.data());
    }
}
BENCHMARK_REGISTER_F(Board, BM_BoardPage)->Arg(0)->Arg(500)->Arg(950)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
