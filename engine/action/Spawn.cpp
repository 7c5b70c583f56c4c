/*
 * Drives several child actions from one clock, scaling the time to each child's own duration.
 * `_finished` records which children have been completed and stopped, so shorter ones are left
 * alone while longer ones go on, and `stop` reaches only those still open. Starting clears the
 * flags and starts the children in list order.
 */
#include "engine/action/Spawn.h"

#include <algorithm>

namespace engine {

Spawn* Spawn::create(const std::vector<FiniteTimeAction*>& actions) {
    std::vector<FiniteTimeAction*> kept;
    float duration = 0.0f;
    for (FiniteTimeAction* action : actions) {
        if (!action) continue;
        kept.push_back(action);
        duration = std::max(duration, action->getDuration());
    }
    auto* spawn = new Spawn(std::move(kept), duration);
    spawn->autorelease();
    return spawn;
}

// `_finished` takes its size from the member, as the parameter has been moved from; this relies on
// `_actions` being declared first.
Spawn::Spawn(std::vector<FiniteTimeAction*> actions, float duration)
    : ActionInterval(duration), _actions(std::move(actions)), _finished(_actions.size(), false) {
    for (FiniteTimeAction* action : _actions) action->retain();
}

Spawn::~Spawn() {
    for (FiniteTimeAction* action : _actions) action->release();
}

Spawn* Spawn::clone() const {
    std::vector<FiniteTimeAction*> copies;
    for (FiniteTimeAction* action : _actions) copies.push_back(action->clone());
    return create(copies);
}

void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    std::fill(_finished.begin(), _finished.end(), false);
    for (FiniteTimeAction* action : _actions) action->startWithTarget(target);
}

void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (!_finished[i]) _actions[i]->stop();
        _finished[i] = true;
    }
    ActionInterval::stop();
}

void Spawn::update(float t) {
    const float time = t * _duration;
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (_finished[i]) continue;
        FiniteTimeAction* action = _actions[i];
        // With children lasting 1 and 4, t = 0.5 is time 2: the first gets 1 and the second 0.5. A
        // child of no duration completes on the first update.
        float local = action->getDuration() > 0.0f ? std::min(1.0f, time / action->getDuration()) : 1.0f;
        if (t >= 1.0f) local = 1.0f;
        action->update(local);
        if (local >= 1.0f) {
            action->stop();
            _finished[i] = true;
        }
    }
}

}  // namespace engine
