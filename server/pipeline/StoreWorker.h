#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class CommandProcessor;

// The threads that talk to the database: one per command processor (each processor on its own connection;
// SQLite has one, PostgreSQL may have a few). Each thread has its own queue; it takes all the tasks waiting
// there (up to a batch size), runs them in one transaction, each under its own savepoint so that a failing
// task undoes only its own changes, commits once (one disk sync for the whole batch), and only then lets
// each task's completion run: nothing is acknowledged before it is durable. On PostgreSQL the batch first
// runs pipelined (statements sent ahead, no savepoints); if anything in it fails before the commit it is
// rolled back and runs again as above, so a task's `work` may run twice: what it keeps outside the
// database its `retry` forgets before the second run. Tasks of one queue run in the order they came.
// `submit` and `stop` may be called from any thread.
class StoreWorker {
public:
    // One piece of work and what to do once its batch is over. `work` runs on a worker thread inside the
    // batch's transaction and returns false when the database failed (its changes are rolled back). `done`
    // runs after the commit, on the worker thread; `committed` is false when the work's changes are not in
    // the database (the commit failed, or the database could not even start the batch, in which case `work`
    // never ran).
    struct Task {
        std::function<bool(CommandProcessor& processor)> work;
        std::function<void(bool committed)> done;
        // Called before `work` runs again (its pipelined batch was rolled back): forgets what its first run
        // kept outside the database (may be empty).
        std::function<void()> retry;
    };

    // One thread on `processor` (borrowed).
    explicit StoreWorker(CommandProcessor& processor, size_t maxBatch = 64);
    // One thread per processor (borrowed, each on its own connection).
    explicit StoreWorker(const std::vector<CommandProcessor*>& processors, size_t maxBatch = 64);
    ~StoreWorker();

    // Queues a task on the queue `lane` picks (tasks of one lane keep their order); false once stopping
    // (the task is dropped).
    bool submit(Task task, size_t lane = 0);
    // Finishes every queued task, then ends the threads.
    void stop();
    // Tasks queued and not yet taken, in all queues.
    size_t backlog() const;
    // True when a batch could not be committed, or a task's work failed on the database, within the last
    // kFailingSeconds: the store is failing (a full disk, a lost database).
    bool failing() const;
    static constexpr int kFailingSeconds = 30;
    // Threads (and queues).
    size_t threads() const { return _lanes.size(); }
    // The first processor, for the steps of a request that need no database (its const methods).
    const CommandProcessor& protocol() const { return *_lanes.front()->processor; }

private:
    struct Lane {
        CommandProcessor* processor = nullptr;
        mutable std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> queue;
        bool stopping = false;
        std::thread thread;
    };

    void run(Lane& lane);
    void runBatch(CommandProcessor& processor, std::deque<Task>& batch);
    // Runs the batch as one pipelined transaction (statements sent ahead, no savepoints) once
    // beginPipelined has begun it. False when anything failed before the commit (then nothing of it is
    // stored and the batch runs again one task at a time); true once the commit was tried, `committed` its
    // outcome.
    bool runPipelined(CommandProcessor& processor, std::deque<Task>& batch, bool& committed);
    static void forgetFirstRuns(std::deque<Task>& batch);

    size_t _maxBatch;
    // When the store last failed (steady clock ticks; 0: never).
    std::atomic<int64_t> _failedAt{0};
    std::vector<std::unique_ptr<Lane>> _lanes;
};
