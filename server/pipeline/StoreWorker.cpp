/*
 * Moves tasks from per-lane queues into database transactions, one thread to a lane. A thread
 * takes a batch under the lane's lock, runs it unlocked, and then reports the commit's outcome to
 * each task. A batch is first tried pipelined where the connection allows it; a failure before the
 * commit sends it through a second pass with savepoints, while a failed commit is final. Failures
 * leave a time stamp that all lanes share and failing() reads.
 */
#include "server/pipeline/StoreWorker.h"

#include <algorithm>
#include <chrono>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "server/pipeline/CommandProcessor.h"
#include "server/storage/SqlConnection.h"
#include "server/storage/Store.h"
#include "server/metrics/Metrics.h"

StoreWorker::StoreWorker(CommandProcessor& processor, size_t maxBatch)
    : StoreWorker(std::vector<CommandProcessor*>{&processor}, maxBatch) {}

StoreWorker::StoreWorker(const std::vector<CommandProcessor*>& processors, size_t maxBatch)
    : _maxBatch(maxBatch) {
    for (CommandProcessor* processor : processors) {
        _lanes.push_back(std::make_unique<Lane>());
        _lanes.back()->processor = processor;
    }
    // Threads start once `_lanes` has stopped growing. Each keeps a reference to its Lane, which
    // stays put because the vector holds pointers.
    for (auto& lane : _lanes) {
        Lane& self = *lane;
        lane->thread = std::thread([this, &self]() { run(self); });
    }
}

StoreWorker::~StoreWorker() {
    stop();
}

bool StoreWorker::submit(Task task, size_t lane) {
    // Any number picks a lane as long as there is at least one: with 4 lanes, 6 and 10 both go to
    // lane 2.
    Lane& chosen = *_lanes[lane % _lanes.size()];
    {
        std::lock_guard<std::mutex> lock(chosen.mutex);
        // Tested under the lock that stop() takes to set the flag, so a task is either queued in
        // time to be run or refused.
        if (chosen.stopping) return false;
        chosen.queue.push_back(std::move(task));
    }
    chosen.wake.notify_one();
    return true;
}

void StoreWorker::stop() {
    // Every lane is told to stop before the first join, so the lanes finish their remaining work
    // side by side. A later call, such as the destructor's, finds no thread left to join.
    for (auto& lane : _lanes) {
        {
            std::lock_guard<std::mutex> lock(lane->mutex);
            lane->stopping = true;
        }
        lane->wake.notify_one();
    }
    for (auto& lane : _lanes) {
        if (lane->thread.joinable()) lane->thread.join();
    }
}

bool StoreWorker::failing() const {
    // Read once, so that the zero test and the subtraction use the same value while another lane
    // may be storing a new one.
    const int64_t failed = _failedAt;
    if (failed == 0) return false;
    const std::chrono::steady_clock::duration since =
        std::chrono::steady_clock::now().time_since_epoch() - std::chrono::steady_clock::duration(failed);
    return since < std::chrono::seconds(kFailingSeconds);
}

size_t StoreWorker::backlog() const {
    size_t waiting = 0;
    for (const auto& lane : _lanes) {
        // Lanes are locked one after another, so the sum is not a snapshot of a single moment.
        std::lock_guard<std::mutex> lock(lane->mutex);
        waiting += lane->queue.size();
    }
    return waiting;
}

void StoreWorker::run(Lane& lane) {
    // The records a batch makes are released here, on the thread that made them.
    engine::AutoreleasePool::ThreadScope pool;
    std::deque<Task> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(lane.mutex);
            lane.wake.wait(lock, [&lane]() { return lane.stopping || !lane.queue.empty(); });
            // An empty queue here means stopping; a stopping lane with tasks left goes on working.
            // With a batch size of 64, 150 waiting tasks run as 64, 64 and 22.
            if (lane.queue.empty()) return;
            while (!lane.queue.empty() && batch.size() < _maxBatch) {
                batch.push_back(std::move(lane.queue.front()));
                lane.queue.pop_front();
            }
        }
        runBatch(*lane.processor, batch);
        batch.clear();
        engine::AutoreleasePool::shared().drain();
    }
}

bool StoreWorker::runPipelined(CommandProcessor& processor, std::deque<Task>& batch, bool& committed) {
    SqlConnection& db = processor.store().connection();
    // No savepoints: should anything fail, the whole batch is rolled back and run again one task at a time.
    for (Task& task : batch) {
        // Success here may only mean that the statements were sent; flush() below is what waits
        // for their answers.
        if (!task.work(processor)) {
            db.rollback();
            return false;
        }
    }
    if (!db.flush()) {
        db.rollback();
        return false;
    }
    // Every statement has answered as it should: from here on the outcome is final, whatever it is (a
    // commit whose answer is lost may have happened, so it is never run again).
    const auto committing = std::chrono::steady_clock::now();
    committed = db.commit();
    ServerMetrics::instance().commit(
        std::chrono::duration<double>(std::chrono::steady_clock::now() - committing).count());
    if (!committed) engine::log("Database commit failed: a batch of %zu requests is lost", batch.size());
    return true;
}

void StoreWorker::forgetFirstRuns(std::deque<Task>& batch) {
    // The pipelined pass ends at the first failing task, so this also calls `retry` on tasks whose
    // `work` has not run yet; a `retry` must accept that.
    for (Task& task : batch) {
        if (task.retry) task.retry();
    }
}

void StoreWorker::runBatch(CommandProcessor& processor, std::deque<Task>& batch) {
    SqlConnection& db = processor.store().connection();
    bool committed = false;
    bool worked = true;
    // Only a batch that ran pipelined and failed has first runs to forget (SQLite never pipelines: its
    // channels keep what they proved from one batch to the next).
    const bool pipelined = db.beginPipelined();
    // If the pipelined pass fails, the second condition first lets the tasks forget it and then
    // begins a new transaction. Should that begin fail too, no work runs again and every `done`
    // gets false. A failed commit does not come this way, since runPipelined returns true for it.
    if (pipelined && runPipelined(processor, batch, committed)) {
        worked = committed;
    } else if ((pipelined ? forgetFirstRuns(batch) : void()), db.begin()) {
        for (Task& task : batch) {
            db.execute("SAVEPOINT task");
            if (!task.work(processor)) {
                // Rolling back to a savepoint undoes the changes but keeps the savepoint, so the
                // release below is needed after a failure as well. The other tasks' changes can
                // still commit; `worked` only feeds failing().
                db.execute("ROLLBACK TO SAVEPOINT task");
                worked = false;
            }
            db.execute("RELEASE SAVEPOINT task");
        }
        const auto committing = std::chrono::steady_clock::now();
        committed = db.commit();
        ServerMetrics::instance().commit(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - committing).count());
        if (!committed) engine::log("Database commit failed: a batch of %zu requests is lost", batch.size());
    } else {
        engine::log("Database unavailable: a batch of %zu requests fails", batch.size());
    }
    // Zero is reserved for "never failed", so a clock reading of zero or less is stored as 1.
    if (!committed || !worked)
        _failedAt = std::max<int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count());
    for (Task& task : batch) {
        if (task.done) task.done(committed);
    }
}
