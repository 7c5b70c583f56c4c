/*
 * Sets a node's position to the start plus the offset times the progress; the variant with a fixed
 * destination reuses this by working out its offset at each start.
 */
#include "engine/action/MoveBy.h"

#include "engine/scene/Node.h"

namespace engine {

MoveBy* MoveBy::create(float duration, const Vec2& delta) {
    auto* action = new MoveBy(duration, delta);
    action->autorelease();
    return action;
}

MoveBy* MoveBy::clone() const {
    return create(_duration, _delta);
}

void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getPosition();
}

void MoveBy::update(float t) {
    if (_target) _target->setPosition(_start + _delta * t);
}

MoveTo* MoveTo::create(float duration, const Vec2& position) {
    auto* action = new MoveTo(duration, position);
    action->autorelease();
    return action;
}

MoveTo* MoveTo::clone() const {
    return create(_duration, _end);
}

void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    // The base call has to come first because it records `_start`; from (10, 0) to (30, 0) the
    // offset is (20, 0).
    _delta = _end - _start;
}

}  // namespace engine
