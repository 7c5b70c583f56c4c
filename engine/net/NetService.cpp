/*
 * Keeps the backend in one mutex-guarded slot that `get` fills when empty and `set` overwrites.
 */
#include "engine/net/NetService.h"

#include <mutex>

#include "engine/net/BeastNetBackend.h"

namespace engine {

namespace {

std::mutex& backendMutex() {
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<NetBackend>& backendSlot() {
    static std::shared_ptr<NetBackend> backend;
    return backend;
}

}  // namespace

std::shared_ptr<NetBackend> NetService::get() {
    std::lock_guard<std::mutex> lock(backendMutex());
    // Tested and filled under one lock, so two simultaneous first callers share a single backend.
    if (!backendSlot()) backendSlot() = std::make_shared<BeastNetBackend>();
    return backendSlot();
}

void NetService::set(std::shared_ptr<NetBackend> backend) {
    std::lock_guard<std::mutex> lock(backendMutex());
    backendSlot() = std::move(backend);
}

}  // namespace engine
