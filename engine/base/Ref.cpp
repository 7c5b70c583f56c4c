/*
 * Deletes objects when their atomic count reaches zero, and lets a pool hold references to be
 * released later. `autorelease` queues an object in the pool that `shared` picks for the calling
 * thread.
 */
#include "engine/base/Ref.h"

#include <algorithm>
#include <cassert>

namespace engine {

Ref::~Ref() = default;

void Ref::retain() {
    // Relaxed order is enough, as the caller already holds a reference.
    _refCount.fetch_add(1, std::memory_order_relaxed);
}

void Ref::release() {
    // `fetch_sub` returns the count before the drop, so 1 means this was the last reference.
    unsigned before = _refCount.fetch_sub(1, std::memory_order_acq_rel);
    assert(before > 0 && "release of a dead object");
    if (before == 1) delete this;
}

Ref* Ref::autorelease() {
    AutoreleasePool::shared().addObject(this);
    return this;
}

namespace {
thread_local AutoreleasePool* threadPool = nullptr;
}

AutoreleasePool& AutoreleasePool::shared() {
    if (threadPool) return *threadPool;
    static AutoreleasePool pool;
    return pool;
}

// Remembers the pool in force before, so scopes can nest.
AutoreleasePool::ThreadScope::ThreadScope() : _pool(new AutoreleasePool), _previous(threadPool) {
    threadPool = _pool;
}

AutoreleasePool::ThreadScope::~ThreadScope() {
    while (_pool->size() > 0) _pool->drain();
    // Comes after draining, because destructors may autorelease more objects into this pool.
    threadPool = _previous;
    delete _pool;
}

void AutoreleasePool::addObject(Ref* object) {
    _objects.push_back(object);
}

void AutoreleasePool::drain() {
    std::vector<Ref*> batch;
    // Swapped out first, since a release may add to `_objects` during the loop.
    batch.swap(_objects);
    for (Ref* object : batch) object->release();
}

bool AutoreleasePool::contains(const Ref* object) const {
    return std::find(_objects.begin(), _objects.end(), object) != _objects.end();
}

}  // namespace engine
