#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that re-simulate submitted runs, apart from the I/O and store threads (a 180-s run costs
// milliseconds of CPU). Jobs run in the order they came, on whichever thread is free; each thread drains its
// autorelease pool after every job. `post` and `stop` may be called from any thread.
class VerifierPool {
public:
    explicit VerifierPool(size_t threads);
    ~VerifierPool();
    VerifierPool(const VerifierPool&) = delete;
    VerifierPool& operator=(const VerifierPool&) = delete;

    // Queues `job`; false once stopping (the job is dropped).
    bool post(std::function<void()> job);
    // Runs what is queued, then ends the threads.
    void stop();
    size_t threads() const { return _threads.size(); }
    // Jobs queued and not yet taken.
    size_t backlog() const;

private:
    void run();

    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    bool _stopping = false;
    std::vector<std::thread> _threads;
};
