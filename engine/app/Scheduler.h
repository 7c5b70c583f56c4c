#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/SceneHost.h"

namespace engine {

class ActionManager;

// The per-frame clock of the engine. One frame (`update`) runs, in this order: the functions queued for the
// main thread, the per-frame updates by ascending priority (equal priorities in order of scheduling), the
// interval timers in order of scheduling, then the actions. Targets are opaque keys (usually a Node*); the
// scheduler never dereferences them. Main thread only, except `performFunctionInMainThread`.
class Scheduler final : public NodeTimers {
public:
    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Calls `callback(dt)` every frame for `target`; a target has at most one update, a second call replaces
    // the priority and callback. Lower priorities run first. Scheduled during a frame, it starts next frame.
    void scheduleUpdate(const void* target, int priority, Callback callback, bool paused = false) override;
    void unscheduleUpdate(const void* target) override;
    bool isUpdateScheduled(const void* target) const;

    // Calls `callback(interval)` every `interval` seconds (every frame with the frame's dt when interval is
    // 0), first after `delay` seconds when delay > 0, `repeat + 1` times in all (kRepeatForever: until
    // removed). (target, key) names the timer: scheduling an existing one only changes its interval.
    void schedule(Callback callback, const void* target, float interval, unsigned repeat, float delay,
                  bool paused, const std::string& key) override;
    // The same, repeating forever without delay.
    void schedule(Callback callback, const void* target, float interval, bool paused, const std::string& key);
    // Removes the timer (target, key); safe inside any callback, including that timer's own.
    void unschedule(const std::string& key, const void* target) override;
    bool isScheduled(const std::string& key, const void* target) const override;

    // Removes the update and every timer of `target`.
    void unscheduleAllForTarget(const void* target) override;
    // Removes every update and timer (queued main-thread functions stay).
    void unscheduleAll();

    // Stops / restarts the update and timers of `target` without removing them; new schedules keep their own
    // `paused` argument.
    void pauseTarget(const void* target) override;
    void resumeTarget(const void* target) override;
    bool isTargetPaused(const void* target) const;

    // Queues `function` to run on the main thread at the start of the next frame, in queue order.
    // Any thread may call it.
    void performFunctionInMainThread(std::function<void()> function);
    // Drops every queued function that has not run yet. Any thread.
    void removeAllFunctionsToBePerformedInMainThread();

    // Actions advance as the last step of every frame; the director attaches its action manager (borrowed).
    void setActionManager(ActionManager* actionManager) { _actionManager = actionManager; }

    // Runs one frame of `dt` seconds.
    void update(float dt);

private:
    struct UpdateEntry {
        const void* target;
        int priority;
        uint64_t order;
        Callback callback;
        bool paused;
        bool dead = false;
    };
    struct Timer {
        const void* target;
        std::string key;
        Callback callback;
        float interval;
        float delay;
        unsigned repeat;
        unsigned fired = 0;
        float elapsed = 0.0f;
        bool waitingForDelay;
        bool paused;
        bool dead = false;
    };
    struct TargetRecord {
        UpdateEntry* update = nullptr;
        std::vector<Timer*> timers;
    };

    void runTimer(Timer& timer, float dt);
    void removeTimer(Timer* timer);
    void mergePending();
    void collectDead();

    std::vector<std::unique_ptr<UpdateEntry>> _updates;  // sorted by (priority, order)
    std::vector<std::unique_ptr<UpdateEntry>> _pendingUpdates;
    std::vector<std::unique_ptr<Timer>> _timers;  // in order of scheduling
    std::vector<std::unique_ptr<Timer>> _pendingTimers;
    std::unordered_map<const void*, TargetRecord> _targets;
    uint64_t _nextOrder = 0;
    bool _updating = false;
    bool _hasDead = false;
    ActionManager* _actionManager = nullptr;

    std::mutex _queueMutex;
    std::vector<std::function<void()>> _queue;
    std::vector<std::function<void()>> _running;  // reused to avoid allocating each frame
};

}  // namespace engine
