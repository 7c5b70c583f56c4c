#pragma once

#include <atomic>
#include <cstddef>
#include <vector>

namespace engine {

// Intrusive reference count. An object starts with one reference, owned by whoever created it.
// `autorelease()` hands that reference to the frame's pool, which releases it when drained.
// retain/release may be called from any thread; autorelease only on the main thread.
class Ref {
public:
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    virtual ~Ref();

    // Adds one reference.
    void retain();
    // Drops one reference; deletes the object when none is left.
    void release();
    // Queues one release for the end of the frame; returns this. Main thread only.
    Ref* autorelease();
    // The current count (for tests and debugging).
    unsigned getReferenceCount() const { return _refCount.load(std::memory_order_relaxed); }

protected:
    Ref() = default;

private:
    std::atomic<unsigned> _refCount{1};
};

// Objects waiting for their deferred release. The director drains it at the end of every frame.
class AutoreleasePool {
public:
    // The calling thread's pool: the one a `ThreadScope` installed on it, otherwise the process-wide pool
    // (main thread only).
    static AutoreleasePool& shared();

    // Gives the constructing thread a pool of its own until the scope ends, so that a thread other than the
    // main one (a server's worker) may create records; the scope drains the pool when it ends.
    class ThreadScope {
    public:
        ThreadScope();
        ~ThreadScope();
        ThreadScope(const ThreadScope&) = delete;
        ThreadScope& operator=(const ThreadScope&) = delete;

    private:
        AutoreleasePool* _pool;
        AutoreleasePool* _previous;
    };

    // Takes over one reference of `object`.
    void addObject(Ref* object);
    // Releases every queued reference; objects autoreleased while draining wait for the next drain.
    void drain();
    // True while `object` has a queued release (for tests).
    bool contains(const Ref* object) const;
    size_t size() const { return _objects.size(); }

private:
    std::vector<Ref*> _objects;
};

// Helper for owning members: assigns `value` to `slot`, retaining the new and releasing the old.
template <typename T>
void assignRetained(T*& slot, T* value) {
    if (slot == value) return;
    if (value) value->retain();
    if (slot) slot->release();
    slot = value;
}

}  // namespace engine
