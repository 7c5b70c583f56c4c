/*
 * Turns frame time into progress for actions: an interval sums its steps and passes the elapsed
 * share to `update`, while an instant passes 1 on its first step and is then done.
 */
#include "engine/action/Action.h"

#include <algorithm>

namespace engine {

void Action::startWithTarget(Node* target) {
    _target = target;
}

void Action::stop() {
    _target = nullptr;
}

void Action::update(float) {}

bool Action::isDone() const {
    return true;
}

ActionInterval::ActionInterval(float duration) : FiniteTimeAction(std::max(0.0f, duration)) {}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0.0f;
}

void ActionInterval::step(float dt) {
    _elapsed += dt;
    // With a duration of 0.5 s, steps of 0.2 s give 0.4, 0.8 and then 1, not 1.2. A zero duration
    // goes straight to 1, avoiding a division by zero.
    update(_duration > 0.0f ? std::min(1.0f, std::max(0.0f, _elapsed / _duration)) : 1.0f);
}

bool ActionInterval::isDone() const {
    return _elapsed >= _duration;
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    // Cleared so that the action can be run again.
    _done = false;
}

void ActionInstant::step(float) {
    _done = true;
    update(1.0f);
}

}  // namespace engine
