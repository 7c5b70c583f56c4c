/*
 * Turns a node from the angle read at the start, either by a fixed amount or towards a given angle
 * by the shorter direction.
 */
#include "engine/action/RotateBy.h"

#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

RotateBy* RotateBy::create(float duration, float deltaDegrees) {
    auto* action = new RotateBy(duration, deltaDegrees);
    action->autorelease();
    return action;
}

RotateBy* RotateBy::clone() const {
    return create(_duration, _delta);
}

void RotateBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
}

void RotateBy::update(float t) {
    if (_target) _target->setRotation(_start + _delta * t);
}

RotateTo* RotateTo::create(float duration, float degrees) {
    auto* action = new RotateTo(duration, degrees);
    action->autorelease();
    return action;
}

RotateTo* RotateTo::clone() const {
    return create(_duration, _end);
}

void RotateTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getRotation();
    // From 350 to 10 the difference is -340, which becomes 20; from 10 to 350 it is 340, which
    // becomes -20.
    float diff = std::fmod(_end - _start, 360.0f);
    if (diff > 180.0f) diff -= 360.0f;
    if (diff < -180.0f) diff += 360.0f;
    _diff = diff;
}

void RotateTo::update(float t) {
    if (!_target) return;
    // `_start + _diff` can be whole turns away from `_end`, such as 370 for 10, so the last update
    // sets `_end` itself.
    _target->setRotation(t >= 1.0f ? _end : _start + _diff * t);
}

}  // namespace engine
