/*
 * Blends a node's opacity from the value read at the start to a fixed end value; the fade-in and
 * fade-out variants only fix that end at 255 or 0.
 */
#include "engine/action/FadeTo.h"

#include <cmath>

#include "engine/scene/Node.h"

namespace engine {

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
    auto* action = new FadeTo(duration, opacity);
    action->autorelease();
    return action;
}

FadeTo* FadeTo::clone() const {
    return create(_duration, _end);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target->getOpacity();
}

void FadeTo::update(float t) {
    if (!_target) return;
    float value = static_cast<float>(_start) + (static_cast<float>(_end) - static_cast<float>(_start)) * t;
    // From 200 to 100, t = 0.25 gives 175. Rounding to the nearest matters because the cast alone
    // would cut off the fraction.
    _target->setOpacity(static_cast<uint8_t>(std::lround(value)));
}

FadeIn* FadeIn::create(float duration) {
    auto* action = new FadeIn(duration);
    action->autorelease();
    return action;
}

FadeIn* FadeIn::clone() const {
    return create(_duration);
}

FadeOut* FadeOut::create(float duration) {
    auto* action = new FadeOut(duration);
    action->autorelease();
    return action;
}

FadeOut* FadeOut::clone() const {
    return create(_duration);
}

}  // namespace engine
