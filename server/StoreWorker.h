#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class CommandProcessor;

// The one thread that talks to the database and owns the game records. Tasks queue up; the worker takes
// all that are waiting (up to a batch size), runs them in one transaction, each under its own savepoint so
// that a failing task undoes only its own changes, commits once (one disk sync for the whole batch), and
// only then lets each task's completion run: nothing is acknowledged before it is durable.
// `submit` and `stop` may be called from any thread.
class StoreWorker {
public:
    // One piece of work and what to do once its batch is over. `work` runs on the worker thread inside the
    // batch's transaction and returns false when the database failed (its changes are rolled back). `done`
    // runs after the commit; `committed` is false when the work's changes are not in the database (the
    // commit failed, or the database could not even start the batch, in which case `work` never ran).
    struct Task {
        std::function<bool(CommandProcessor& processor)> work;
        std::function<void(bool committed)> done;
    };

    StoreWorker(CommandProcessor& processor, size_t maxBatch = 64);
    ~StoreWorker();

    // Queues a task; false once stopping (the task is dropped).
    bool submit(Task task);
    // Finishes every queued task, then ends the thread.
    void stop();
    // Tasks queued and not yet taken.
    size_t backlog() const;

private:
    void run();
    void runBatch(std::deque<Task>& batch);

    CommandProcessor& _processor;
    size_t _maxBatch;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Task> _queue;
    bool _stopping = false;
    std::thread _thread;
};
