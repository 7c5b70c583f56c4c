/*
 * Runs a frame's callbacks from two owning lists, one of per-frame updates and one of interval
 * timers, while a map from target to raw pointers finds entries by key. While the lists are
 * walked, additions wait in pending lists and removals only set a dead flag; update then merges
 * and frees them. Outside the walk, both take effect at once. The raw pointers survive a merge
 * because only ownership of the heap entries moves, and an entry leaves the map before it is
 * freed.
 */
#include "engine/app/Scheduler.h"

#include <algorithm>

#include "engine/action/ActionManager.h"

namespace engine {

namespace {
// Accumulated float frame times drift below exact multiples of an interval; this keeps a 1 s timer fed with
// 1/60 s frames firing on the 60th frame, not the 61st.
constexpr float kTimeEpsilon = 1e-5f;
}  // namespace

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::scheduleUpdate(const void* target, int priority, Callback callback, bool paused) {
    TargetRecord& record = _targets[target];
    if (record.update) {
        // The replaced entry is only marked, since its callback may be the one now running.
        record.update->dead = true;
        _hasDead = true;
    }
    auto entry = std::make_unique<UpdateEntry>(
        UpdateEntry{target, priority, _nextOrder++, std::move(callback), paused});
    record.update = entry.get();
    if (_updating) {
        _pendingUpdates.push_back(std::move(entry));
    } else {
        collectDead();
        // The new entry goes after those of equal priority: adding 0 to -1, 0, 0, 5 places it just
        // before the 5.
        auto at =
            std::upper_bound(_updates.begin(), _updates.end(), priority,
                             [](int p, const std::unique_ptr<UpdateEntry>& e) { return p < e->priority; });
        _updates.insert(at, std::move(entry));
    }
}

void Scheduler::unscheduleUpdate(const void* target) {
    auto it = _targets.find(target);
    if (it == _targets.end() || !it->second.update) return;
    it->second.update->dead = true;
    it->second.update = nullptr;
    // A record is dropped once it holds neither an update nor timers, so the map does not keep
    // targets with nothing scheduled.
    if (it->second.timers.empty()) _targets.erase(it);
    _hasDead = true;
    if (!_updating) collectDead();
}

bool Scheduler::isUpdateScheduled(const void* target) const {
    auto it = _targets.find(target);
    return it != _targets.end() && it->second.update;
}

void Scheduler::schedule(Callback callback, const void* target, float interval, unsigned repeat, float delay,
                         bool paused, const std::string& key) {
    TargetRecord& record = _targets[target];
    for (Timer* timer : record.timers) {
        if (timer->key == key) {
            // The new callback, repeat count, delay and paused flag are ignored, and elapsed time
            // is kept: a 1 s timer that has run 0.6 s and is changed to 0.5 s fires on its next
            // unpaused frame.
            timer->interval = interval;
            return;
        }
    }
    auto timer = std::make_unique<Timer>(
        Timer{target, key, std::move(callback), interval, delay, repeat, 0, 0.0f, delay > 0.0f, paused});
    record.timers.push_back(timer.get());
    (_updating ? _pendingTimers : _timers).push_back(std::move(timer));
}

void Scheduler::schedule(Callback callback, const void* target, float interval, bool paused,
                         const std::string& key) {
    schedule(std::move(callback), target, interval, kRepeatForever, 0.0f, paused, key);
}

void Scheduler::unschedule(const std::string& key, const void* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    for (Timer* timer : it->second.timers) {
        if (timer->key == key) {
            // This erases from the vector being walked and may erase the whole record, so the loop
            // must not continue.
            removeTimer(timer);
            return;
        }
    }
}

bool Scheduler::isScheduled(const std::string& key, const void* target) const {
    auto it = _targets.find(target);
    if (it == _targets.end()) return false;
    return std::any_of(it->second.timers.begin(), it->second.timers.end(),
                       [&](const Timer* t) { return t->key == key; });
}

void Scheduler::removeTimer(Timer* timer) {
    timer->dead = true;
    _hasDead = true;
    auto it = _targets.find(timer->target);
    if (it != _targets.end()) {
        auto& timers = it->second.timers;
        timers.erase(std::remove(timers.begin(), timers.end(), timer), timers.end());
        if (timers.empty() && !it->second.update) _targets.erase(it);
    }
    if (!_updating) collectDead();
}

void Scheduler::unscheduleAllForTarget(const void* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    if (it->second.update) it->second.update->dead = true;
    for (Timer* timer : it->second.timers) timer->dead = true;
    _targets.erase(it);
    _hasDead = true;
    if (!_updating) collectDead();
}

void Scheduler::unscheduleAll() {
    for (auto& e : _updates) e->dead = true;
    for (auto& e : _pendingUpdates) e->dead = true;
    for (auto& t : _timers) t->dead = true;
    for (auto& t : _pendingTimers) t->dead = true;
    // The records point into the lists, so they go before collectDead can free the entries.
    _targets.clear();
    _hasDead = true;
    if (!_updating) collectDead();
}

void Scheduler::pauseTarget(const void* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    if (it->second.update) it->second.update->paused = true;
    for (Timer* timer : it->second.timers) timer->paused = true;
}

void Scheduler::resumeTarget(const void* target) {
    auto it = _targets.find(target);
    if (it == _targets.end()) return;
    if (it->second.update) it->second.update->paused = false;
    for (Timer* timer : it->second.timers) timer->paused = false;
}

bool Scheduler::isTargetPaused(const void* target) const {
    auto it = _targets.find(target);
    if (it == _targets.end()) return false;
    // Each schedule carries its own paused flag, so one entry answers for the target: the update
    // if there is one, otherwise the oldest timer.
    if (it->second.update) return it->second.update->paused;
    return !it->second.timers.empty() && it->second.timers.front()->paused;
}

void Scheduler::performFunctionInMainThread(std::function<void()> function) {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.push_back(std::move(function));
}

void Scheduler::removeAllFunctionsToBePerformedInMainThread() {
    std::lock_guard<std::mutex> lock(_queueMutex);
    _queue.clear();
}

void Scheduler::runTimer(Timer& timer, float dt) {
    // Returns false once the timer is gone (removed by its callback or out of repeats).
    auto fire = [this, &timer](float elapsed) {
        ++timer.fired;
        timer.callback(elapsed);
        // The callback may have removed its own timer. The object is still readable because
        // freeing waits until the walk is over.
        if (timer.dead) return false;
        // The count includes the first call, so repeat 2 ends the timer after the third.
        if (timer.repeat != kRepeatForever && timer.fired > timer.repeat) {
            removeTimer(&timer);
            return false;
        }
        return true;
    };
    if (timer.waitingForDelay) {
        timer.elapsed += dt;
        if (timer.elapsed + kTimeEpsilon < timer.delay) return;
        float waited = timer.elapsed;
        // Time beyond the delay counts towards the first interval. With a 0.5 s delay and 0.2 s
        // frames, the timer fires in the third frame with 0.6 and carries 0.1 over.
        timer.elapsed = std::max(0.0f, timer.elapsed - timer.delay);
        timer.waitingForDelay = false;
        fire(waited);
        return;
    }
    // Without an interval there is nothing to accumulate, so the timer fires once per frame with
    // the frame's own dt.
    if (timer.interval <= 0.0f) {
        fire(dt);
        return;
    }
    timer.elapsed += dt;
    // A long frame is caught up with several calls: a 0.1 s interval and a 0.25 s frame give two,
    // leaving 0.05. The tolerance can leave elapsed slightly below zero, which keeps later firings
    // on schedule.
    while (timer.elapsed + kTimeEpsilon >= timer.interval) {
        timer.elapsed -= timer.interval;
        // A callback that pauses its target stops the catch-up, and the unspent time stays for
        // after the resume.
        if (!fire(timer.interval) || timer.paused) return;
    }
}

void Scheduler::update(float dt) {
    {
        // The lock covers only the swap, so a running function can queue another without deadlock;
        // that one waits for the next frame.
        std::lock_guard<std::mutex> lock(_queueMutex);
        _running.swap(_queue);
    }
    for (auto& function : _running) function();
    _running.clear();

    // Queued functions have already run by now, so whatever they schedule goes straight into the
    // lists and takes part in this frame.
    _updating = true;
    // Neither list changes length during these loops, so entry references hold even when callbacks
    // schedule or remove. An entry removed by an earlier callback is skipped through its dead
    // flag.
    for (size_t i = 0; i < _updates.size(); ++i) {
        UpdateEntry& entry = *_updates[i];
        if (!entry.dead && !entry.paused) entry.callback(dt);
    }
    for (size_t i = 0; i < _timers.size(); ++i) {
        Timer& timer = *_timers[i];
        if (!timer.dead && !timer.paused) runTimer(timer, dt);
    }
    _updating = false;
    mergePending();
    collectDead();

    // Deferral is over by now, so schedules made by actions enter the lists directly and first run
    // next frame.
    if (_actionManager) _actionManager->update(dt);
}

void Scheduler::mergePending() {
    for (auto& entry : _pendingUpdates) {
        if (entry->dead) continue;
        int priority = entry->priority;
        auto at =
            std::upper_bound(_updates.begin(), _updates.end(), priority,
                             [](int p, const std::unique_ptr<UpdateEntry>& e) { return p < e->priority; });
        _updates.insert(at, std::move(entry));
    }
    // Merged slots now hold null pointers, which collectDead would dereference, so they must be
    // cleared first.
    _pendingUpdates.clear();
    for (auto& timer : _pendingTimers) {
        if (!timer->dead) _timers.push_back(std::move(timer));
    }
    _pendingTimers.clear();
}

void Scheduler::collectDead() {
    if (!_hasDead) return;
    _updates.erase(std::remove_if(_updates.begin(), _updates.end(), [](const auto& e) { return e->dead; }),
                   _updates.end());
    _pendingUpdates.erase(
        std::remove_if(_pendingUpdates.begin(), _pendingUpdates.end(), [](const auto& e) { return e->dead; }),
        _pendingUpdates.end());
    _timers.erase(std::remove_if(_timers.begin(), _timers.end(), [](const auto& t) { return t->dead; }),
                  _timers.end());
    _pendingTimers.erase(
        std::remove_if(_pendingTimers.begin(), _pendingTimers.end(), [](const auto& t) { return t->dead; }),
        _pendingTimers.end());
    _hasDead = false;
}

}  // namespace engine
