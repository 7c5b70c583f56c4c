/*
 * Runs posted jobs on a fixed set of threads that share one queue, one mutex and one stop flag. A
 * thread takes a single job under the lock and runs it outside, so jobs overlap and may finish in
 * another order than they started.
 */
#include "server/pipeline/VerifierPool.h"

#include <algorithm>

#include "engine/base/Ref.h"

VerifierPool::VerifierPool(size_t threads) {
    // Zero threads are raised to one, or posted jobs would never run.
    for (size_t i = 0; i < std::max<size_t>(1, threads); ++i) _threads.emplace_back(&VerifierPool::run, this);
}

VerifierPool::~VerifierPool() {
    stop();
}

bool VerifierPool::post(std::function<void()> job) {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (_stopping) return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

void VerifierPool::stop() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    // All idle threads must wake to see the flag; each leaves once the queue is empty.
    _wake.notify_all();
    for (std::thread& thread : _threads) {
        if (thread.joinable()) thread.join();
    }
}

size_t VerifierPool::backlog() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _jobs.size();
}

void VerifierPool::run() {
    // Runs are read into game records: the thread keeps a pool of its own.
    engine::AutoreleasePool::ThreadScope pool;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stopping || !_jobs.empty(); });
            if (_jobs.empty()) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        job();
        engine::AutoreleasePool::shared().drain();
    }
}
