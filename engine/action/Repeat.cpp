/*
 * Two ways of running an inner action over and over. The counted one turns its overall progress
 * into a number of finished runs plus a fraction of the current run, and drives the inner action
 * through `update`. The endless one steps the inner action directly and restarts it whenever it is
 * done.
 */
#include "engine/action/Repeat.h"

#include <cmath>

namespace engine {

Repeat* Repeat::create(FiniteTimeAction* action, unsigned times) {
    if (!action) return nullptr;
    auto* repeat = new Repeat(action, times);
    repeat->autorelease();
    return repeat;
}

Repeat::Repeat(FiniteTimeAction* action, unsigned times)
    : ActionInterval(action->getDuration() * static_cast<float>(times)), _inner(action), _times(times) {
    _inner->retain();
}

Repeat::~Repeat() {
    _inner->release();
}

Repeat* Repeat::clone() const {
    return create(_inner->clone(), _times);
}

void Repeat::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _completed = 0;
    if (_times > 0) _inner->startWithTarget(target);
}

void Repeat::stop() {
    if (_completed < _times) _inner->stop();
    // Counting all runs as completed makes a second stop or a later `update` leave the inner
    // action alone.
    _completed = _times;
    ActionInterval::stop();
}

void Repeat::update(float t) {
    if (_completed >= _times) return;
    const float runs = t * static_cast<float>(_times);
    // At the end the count is `_times` itself, so rounding in `runs` cannot lose the last run.
    // With 4 runs, t = 0.6 gives 2.4: two are due and the third stands at 0.4.
    const unsigned due = t >= 1.0f ? _times : std::min(_times, static_cast<unsigned>(std::floor(runs)));
    // A run may stop this action (through its node); `_target` is then null and nothing more runs.
    while (_target && _completed < due) {
        // Each run is brought to its full end and stopped before the next one starts, even when
        // one step covers several runs.
        _inner->update(1.0f);
        _inner->stop();
        ++_completed;
        if (_target && _completed < _times) _inner->startWithTarget(_target);
    }
    if (_target && _completed < _times) _inner->update(runs - static_cast<float>(_completed));
}

bool Repeat::isDone() const {
    return ActionInterval::isDone() && _completed >= _times;
}

RepeatForever* RepeatForever::create(ActionInterval* action) {
    if (!action) return nullptr;
    auto* repeat = new RepeatForever(action);
    repeat->autorelease();
    return repeat;
}

RepeatForever::RepeatForever(ActionInterval* action) : ActionInterval(action->getDuration()), _inner(action) {
    _inner->retain();
}

RepeatForever::~RepeatForever() {
    _inner->release();
}

RepeatForever* RepeatForever::clone() const {
    return create(_inner->clone());
}

void RepeatForever::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void RepeatForever::step(float dt) {
    _inner->step(dt);
    if (!_target || !_inner->isDone()) return;
    const float duration = _inner->getDuration();
    // Carry the overshoot into the next run; a run of no duration restarts once per step.
    float over = _inner->getElapsed() - duration;
    _inner->stop();
    _inner->startWithTarget(_target);
    if (duration <= 0.0f) return;
    // Whole runs within the overshoot are dropped, not played: with a duration of 1 and 3.25
    // elapsed, 2.25 is left over and 0.25 is carried.
    over = std::fmod(over, duration);
    if (over > 0.0f) _inner->step(over);
}

}  // namespace engine
