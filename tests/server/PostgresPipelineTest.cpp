// The store thread's pipelined batches on a real PostgreSQL (started by tests/server/with_postgres.sh, which
// sets PENDULA_TEST_POSTGRES): statements sent ahead, a failing one that sends the batch round again one
// task at a time, answers only after the commit, a connection lost in the middle.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ProtocolFixture.h"
#include "server/metrics/Metrics.h"
#include "server/pipeline/StoreWorker.h"
#include "server/storage/ConnectionFactory.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"

namespace {

std::unique_ptr<SqlConnection> openPostgres() {
    const char* uri = std::getenv("PENDULA_TEST_POSTGRES");
    if (!uri) return nullptr;
    std::string error;
    auto connection = ConnectionFactory::open(uri, error);
    EXPECT_TRUE(connection) << error;
    return connection;
}

// One store thread on a table of its own, and a gate that holds the thread in its first task until every
// task of the test is queued, so that they all make one batch.
class Pipeline : public ProtocolFixture {
protected:
    void SetUp() override {
        if (!std::getenv("PENDULA_TEST_POSTGRES")) GTEST_SKIP() << "needs tests/server/with_postgres.sh";
        ProtocolFixture::SetUp();
        ASSERT_TRUE(db->execute("CREATE TABLE items (id INTEGER PRIMARY KEY, note TEXT NOT NULL)").ok);
    }

    struct Outcome {
        int ran = 0;
        int answered = 0;
        bool worked = false;
        bool committed = false;
    };

    // Queues a task that runs `work`, counting its runs and its answer; `committed` (if given) runs once the
    // task's batch is committed, as the server counts its runs then.
    void queue(const std::function<bool(Store&)>& work, Outcome& outcome, std::function<void()> committed = {}) {
        StoreWorker::Task task;
        task.work = [work, &outcome](CommandProcessor& processor) {
            ++outcome.ran;
            outcome.worked = work(processor.store());
            return outcome.worked;
        };
        task.done = [&outcome, committed](bool done) {
            ++outcome.answered;
            outcome.committed = done;
            if (done && committed) committed();
        };
        ASSERT_TRUE(worker->submit(std::move(task)));
    }

    // Holds the store thread until `open` is set, then runs every queued task and waits for their answers.
    void holdThenRun(const std::function<void()>& queueTasks) {
        std::promise<void> gate;
        std::shared_future<void> open = gate.get_future().share();
        // The worker must be inside the held task before the others are queued, so that they all wait for
        // the next batch together (a worker that took the first of them with the held one splits them).
        Outcome held;
        std::promise<void> inside;
        std::atomic<bool> told{false};
        queue([open, &inside, &told](Store&) {
            if (!told.exchange(true)) inside.set_value();
            open.wait();
            return true;
        }, held);
        inside.get_future().wait();
        queueTasks();
        Outcome last;
        std::promise<void> finished;
        StoreWorker::Task closing;
        closing.work = [](CommandProcessor&) { return true; };
        closing.done = [&finished](bool) { finished.set_value(); };
        ASSERT_TRUE(worker->submit(std::move(closing)));
        gate.set_value();
        finished.get_future().wait();
    }

    int64_t count(const std::string& where) {
        return db->execute("SELECT COUNT(*) FROM items WHERE " + where).scalar(-1);
    }

    static std::function<bool(Store&)> insert(int id, std::string note = "x") {
        return [id, note](Store& store) {
            return store.connection().defer("INSERT INTO items (id, note) VALUES (?, ?)", {int64_t(id), note});
        };
    }
};

TEST_F(Pipeline, StatementsSentAheadAreStoredInOrderAndReadBackWithinTheBatch) {
    Outcome write, readBack;
    int64_t seen = -1;
    holdThenRun([&]() {
        queue(insert(1, "first"), write);
        // A read in the same batch sees what was sent ahead of it, and the update after it.
        queue([&seen](Store& store) {
            SqlConnection& c = store.connection();
            if (!c.defer("UPDATE items SET note = 'second' WHERE id = 1")) return false;
            SqlResult rows = c.execute("SELECT COUNT(*) FROM items WHERE note = 'second'");
            seen = rows.scalar(-1);
            return rows.ok && c.defer("UPDATE items SET note = 'third' WHERE id = 1");
        }, readBack);
    });
    EXPECT_EQ(write.ran, 1) << "ran once: nothing failed";
    EXPECT_TRUE(write.committed && readBack.committed && readBack.worked);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(count("id = 1 AND note = 'third'"), 1);
}

TEST_F(Pipeline, AFailingStatementSendsTheBatchRoundAgainWhereOnlyItsTaskFails) {
    // Cases: a statement the database refuses (a second row with the same key), and a check that does not
    // hold (an update that finds no row), each between two tasks that work.
    struct Case {
        const char* name;
        std::function<bool(Store&)> failing;
    };
    const std::vector<Case> cases = {
        {"duplicate key", insert(10)},
        {"check fails", [](Store& store) {
             return store.connection().defer("UPDATE items SET note = 'y' WHERE id = -1", {},
                                             [](SqlResult& result) { return result.affected == 1; });
         }},
    };
    int base = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(db->execute("DELETE FROM items").ok);
        ASSERT_TRUE(db->execute("INSERT INTO items (id, note) VALUES (10, 'kept')").ok);
        Outcome before, failing, after;
        holdThenRun([&]() {
            queue(insert(base + 1), before);
            queue(c.failing, failing);
            queue(insert(base + 2), after);
        });
        // The pipelined run, then the one task at a time: the good tasks ran twice, were answered once.
        EXPECT_EQ(before.ran, 2);
        EXPECT_EQ(after.ran, 2);
        for (const Outcome* o : {&before, &failing, &after}) {
            EXPECT_EQ(o->answered, 1);
            EXPECT_TRUE(o->committed);
        }
        EXPECT_TRUE(before.worked && after.worked);
        EXPECT_FALSE(failing.worked);
        EXPECT_EQ(count("id IN (" + std::to_string(base + 1) + ", " + std::to_string(base + 2) + ")"), 2);
        EXPECT_EQ(count("id = 10 AND note = 'kept'"), 1);
        base += 100;
    }
}

TEST_F(Pipeline, ABigBatchOfLargeWritesGoesOutWithoutWaiting) {
    // 64 writes of 256 KB each are more than the socket buffers hold: sending must not wait for answers.
    const std::string note(256 * 1024, 'n');
    std::vector<Outcome> outcomes(64);
    holdThenRun([&]() {
        for (size_t i = 0; i < outcomes.size(); ++i) queue(insert(int(1000 + i), note), outcomes[i]);
    });
    for (const Outcome& o : outcomes) EXPECT_TRUE(o.ran == 1 && o.committed && o.worked);
    EXPECT_EQ(count("length(note) = 262144"), 64);
}

TEST_F(Pipeline, ALostConnectionFailsItsBatchAndTheNextOneReconnects) {
    auto other = openPostgres();
    ASSERT_TRUE(other);
    Outcome cut, later;
    holdThenRun([&]() {
        queue([&other](Store& store) {
            SqlConnection& c = store.connection();
            // This connection's own server process is ended from outside, between two statements.
            const std::string self = c.execute("SELECT pg_backend_pid()").rows.at(0).at(0).value_or("0");
            other->execute("SELECT pg_terminate_backend(" + self + ")");
            return c.defer("INSERT INTO items (id, note) VALUES (7, 'lost')");
        }, cut);
    });
    EXPECT_EQ(cut.answered, 1);
    EXPECT_FALSE(cut.committed) << "nothing of the batch was stored";
    holdThenRun([&]() { queue(insert(8), later); });
    EXPECT_TRUE(later.committed && later.worked);
    EXPECT_EQ(count("id = 7"), 0);
    EXPECT_EQ(count("id = 8"), 1);
}

TEST_F(Pipeline, ALoginInTheSameBatchEndsTheRightsOfTheOlderChannelsLaterEnvelopes) {
    Player player = registerPlayer();
    const std::string oldEnvelope = envelope(player, 1000)->toJsonText();
    ChannelReply before, after;
    LoginReply login;
    Outcome first, relogin, second;
    holdThenRun([&]() {
        queue([&](Store&) {
            before = processor->envelope(player.channel, oldEnvelope, "test");
            return !before.storageFailed;
        }, first);
        queue([&](Store&) {
            login = processor->login(kAppId, kSecret, loginBody(player.uid));
            return login.status == 200;
        }, relogin);
        queue([&](Store&) {
            after = processor->envelope(player.channel, oldEnvelope, "test");
            return !after.storageFailed;
        }, second);
    });
    // The channel's check was sent ahead and failed at the commit: the batch ran again, exactly.
    EXPECT_EQ(first.ran, 2);
    EXPECT_FALSE(before.rejected);
    EXPECT_EQ(before.messages.size(), 1u);
    EXPECT_EQ(login.status, 200);
    EXPECT_TRUE(after.rejected) << "the older token is no longer the live login";
    EXPECT_TRUE(after.messages.empty());
}

TEST_F(Pipeline, RunsStoredOrRefusedInABatchThatRunsAgainAreCountedOnce) {
    Player player = registerPlayer();
    CmdData* standing = envelope(player, 1102);
    standing->setWorldData(world(0, 3, 90000, 10, runText(3, 90000)));
    const std::string stored = standing->toJsonText();
    const std::string refused = envelope(player, 1102)->toJsonText();  // without a run
    ASSERT_TRUE(db->execute("INSERT INTO items (id, note) VALUES (10, 'kept')").ok);
    ServerMetrics& metrics = ServerMetrics::instance();
    const uint64_t storedBefore = metrics.runsStored();
    const uint64_t refusedBefore = metrics.runsRefused("without a run");
    ChannelReply replies[2];
    Outcome runs[2], failing;
    holdThenRun([&]() {
        int i = 0;
        for (const std::string* text : {&stored, &refused}) {
            ChannelReply& reply = replies[i];
            queue([&, text](Store&) {
                reply = processor->envelope(player.channel, *text, "test");
                return !reply.storageFailed;
            }, runs[i++], [&reply]() { CommandProcessor::countCommitted(reply); });
        }
        queue(insert(10), failing);  // a second row with the same key: the batch runs again
    });
    EXPECT_EQ(runs[0].ran, 2);
    EXPECT_EQ(runs[1].ran, 2);
    EXPECT_EQ(replies[0].messages.size(), 1u) << "the run is acknowledged";
    EXPECT_EQ(db->execute("SELECT COUNT(*) FROM runs WHERE object_id = ?", {player.objectId}).scalar(-1), 1);
    EXPECT_EQ(metrics.runsStored() - storedBefore, 1u);
    EXPECT_EQ(metrics.runsRefused("without a run") - refusedBefore, 1u);
}

TEST_F(Pipeline, RunsStoredByAnOlderServerReadTheSameOnceTheRunsAreNoLongerCompressed) {
    Player player = registerPlayer();
    auto storageOf = [&](const char* table) {
        SqlResult result = db->execute(std::string("SELECT attstorage FROM pg_attribute WHERE attrelid = '") + table +
                                       "'::regclass AND attname = 'world'");
        return result.rows.empty() ? std::string("none") : result.rows[0][0].value_or("null");
    };
    auto compressionOf = [&](const std::string& runId) {
        SqlResult result =
            db->execute("SELECT COALESCE(pg_column_compression(world), 'none') FROM runs WHERE run_id = ?", {runId});
        return result.rows.empty() ? std::string("no row") : result.rows[0][0].value_or("null");
    };
    // The tables as an older server left them: PostgreSQL compressing the text, and a run stored so (a
    // plain text, as the oldest servers kept it, long enough to be compressed).
    for (const char* table : {"runs", "refused_runs"})
        ASSERT_TRUE(db->execute(std::string("ALTER TABLE ") + table + " ALTER COLUMN world SET STORAGE EXTENDED").ok);
    RunRecord old;
    old.runId = "older-run";
    old.objectId = player.objectId;
    old.level = 0;
    old.score = 3;
    old.timeMs = 90000;
    old.version = 1;
    old.world = runText(3, 90000);
    old.world += std::string(8000, ' ');
    old.createdMs = now;
    ASSERT_TRUE(store->storeRun(old));
    ASSERT_EQ(compressionOf(old.runId), "pglz");

    std::string error;
    ASSERT_TRUE(Store(*db).migrate(error)) << error;
    EXPECT_EQ(storageOf("runs"), "e");
    EXPECT_EQ(storageOf("refused_runs"), "e");
    std::optional<RunRecord> read;
    ASSERT_TRUE(store->findRun(old.runId, read));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->world, old.world);
    EXPECT_EQ(compressionOf(old.runId), "pglz") << "the older row is left as it was";

    // A run stored now is kept as it came; a second start finds nothing to change.
    RunRecord fresh = old;
    fresh.runId = "fresh-run";
    fresh.level = 1;
    ASSERT_TRUE(store->storeRun(fresh));
    EXPECT_EQ(compressionOf(fresh.runId), "none");
    ASSERT_TRUE(store->findRun(fresh.runId, read));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->world, fresh.world);
    ASSERT_TRUE(Store(*db).migrate(error)) << error;
    EXPECT_EQ(storageOf("runs"), "e");
}

}  // namespace
