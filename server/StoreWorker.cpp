/*
 * A single thread drains a mutex-guarded queue in batches and runs each batch in one database
 * transaction. The lock covers only the queue, so callers can go on submitting while the database
 * works. Completions run on the worker thread too, before the next batch is taken, so a slow one
 * delays the tasks behind it.
 */
#include "server/StoreWorker.h"

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "server/CommandProcessor.h"
#include "server/SqlConnection.h"
#include "server/Store.h"

// The thread starts inside the initialiser list, so _thread must stay the last member declared:
// run() uses the mutex, queue and flag at once.
StoreWorker::StoreWorker(CommandProcessor& processor, size_t maxBatch)
    : _processor(processor), _maxBatch(maxBatch), _thread([this]() { run(); }) {}

StoreWorker::~StoreWorker() {
    stop();
}

bool StoreWorker::submit(Task task) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) return false;
        _queue.push_back(std::move(task));
    }
    _wake.notify_one();
    return true;
}

void StoreWorker::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    // The destructor calls stop() again after an explicit stop; joinable() is then false.
    if (_thread.joinable()) _thread.join();
}

size_t StoreWorker::backlog() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _queue.size();
}

void StoreWorker::run() {
    std::deque<Task> batch;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this]() { return _stopping || !_queue.empty(); });
            // Stopping alone does not end the loop; an empty queue does, so waiting tasks still
            // run. With 150 waiting and a batch size of 64, the batches are 64, 64 and 22.
            if (_queue.empty()) return;
            while (!_queue.empty() && batch.size() < _maxBatch) {
                batch.push_back(std::move(_queue.front()));
                _queue.pop_front();
            }
        }
        runBatch(batch);
        batch.clear();
        // The records made by this batch are released here, on the thread that made them.
        engine::AutoreleasePool::shared().drain();
    }
}

void StoreWorker::runBatch(std::deque<Task>& batch) {
    SqlConnection& db = _processor.store().connection();
    bool committed = false;
    if (db.begin()) {
        for (Task& task : batch) {
            db.execute("SAVEPOINT task");
            if (!task.work(_processor)) db.execute("ROLLBACK TO SAVEPOINT task");
            // Rolling back to a savepoint leaves it open, so it is released in both cases.
            db.execute("RELEASE SAVEPOINT task");
        }
        committed = db.commit();
        if (!committed) engine::log("Database commit failed: a batch of %zu requests is lost", batch.size());
    } else {
        engine::log("Database unavailable: a batch of %zu requests fails", batch.size());
    }
    for (Task& task : batch) {
        if (task.done) task.done(committed);
    }
}
