/*
 * Blends a node's x and y scales separately from the values read at the start; the multiplying
 * variant differs only in how it finds the end values.
 */
#include "engine/action/ScaleTo.h"

#include "engine/scene/Node.h"

namespace engine {

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
    auto* action = new ScaleTo(duration, scaleX, scaleY);
    action->autorelease();
    return action;
}

ScaleTo* ScaleTo::clone() const {
    return create(_duration, _endX, _endY);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _startX = target->getScaleX();
    _startY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (_target) _target->setScale(_startX + (_endX - _startX) * t, _startY + (_endY - _startY) * t);
}

ScaleBy* ScaleBy::create(float duration, float factorX, float factorY) {
    auto* action = new ScaleBy(duration, factorX, factorY);
    action->autorelease();
    return action;
}

ScaleBy* ScaleBy::clone() const {
    return create(_duration, _factorX, _factorY);
}

void ScaleBy::startWithTarget(Node* target) {
    ScaleTo::startWithTarget(target);
    // Worked out at each start from the scale just read, so repeats compound: a factor of 2 from
    // scale 1 ends at 2, then at 4.
    _endX = _startX * _factorX;
    _endY = _startY * _factorY;
}

}  // namespace engine
