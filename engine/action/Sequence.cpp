/*
 * Plays child actions one at a time along a shared timeline. Construction turns the durations into
 * running end times; `update` converts the overall progress to a time, finishes the children whose
 * end has been reached and gives the current one its own fraction. `_next` and `_nextStarted` keep
 * the place between updates, so a child starts only when reached and sees the target as earlier
 * children left it.
 */
#include "engine/action/Sequence.h"

namespace engine {

Sequence* Sequence::create(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> kept;
    float duration = 0.0f;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        kept.push_back(action);
        duration += action->getDuration();
    }
    auto* sequence = new Sequence(std::move(kept), duration);
    sequence->autorelease();
    return sequence;
}

Sequence::Sequence(std::vector<FiniteTimeAction*> actions, float duration)
    : ActionInterval(duration), _actions(std::move(actions)) {
    float end = 0.0f;
    for (FiniteTimeAction* action : _actions) {
        action->retain();
        end += action->getDuration();
        _ends.push_back(end);
    }
}

Sequence::~Sequence() {
    for (FiniteTimeAction* action : _actions) action->release();
}

Sequence* Sequence::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* action : _actions) copies.push_back(action->clone());
    return create(copies);
}

void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _next = 0;
    _nextStarted = false;
}

void Sequence::stop() {
    // Only the current child can need stopping: earlier ones were stopped as they finished and
    // later ones have not started.
    if (_nextStarted && _next < _actions.size()) _actions[_next]->stop();
    _nextStarted = false;
    ActionInterval::stop();
}

void Sequence::update(float t) {
    const bool finished = t >= 1.0f;
    const float time = finished || _ends.empty() ? (_ends.empty() ? 0.0f : _ends.back()) : t * _duration;
    // A child may stop this sequence (through its node); `_target` is then null and nothing more runs.
    while (_target && _next < _actions.size()) {
        FiniteTimeAction* action = _actions[_next];
        if (!_nextStarted) {
            action->startWithTarget(_target);
            _nextStarted = true;
        }
        const float end = _ends[_next];
        // A child of no duration is finished here as soon as it is reached, which keeps the
        // division below from dividing by zero.
        if (finished || time >= end) {
            action->update(1.0f);
            action->stop();
            _nextStarted = false;
            ++_next;
            continue;
        }
        const float begin = end - action->getDuration();
        // With ends at 1 and 3, time 2 puts the second child at (2 - 1) / 2 = 0.5.
        action->update((time - begin) / action->getDuration());
        break;
    }
}

}  // namespace engine
