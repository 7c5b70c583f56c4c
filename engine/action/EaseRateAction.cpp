/*
 * Wraps an interval action and forwards start, stop and progress to it, bending the progress
 * through the subclass's `ease` on the way. The wrapper's own interval sets the pace; the inner
 * action is driven through `update`, not stepped.
 */
#include "engine/action/EaseRateAction.h"

#include <cmath>

namespace engine {

// Reads the duration before retaining, so `action` must not be null; each `create` checks that
// first.
EaseRateAction::EaseRateAction(ActionInterval* action, float rate)
    : ActionInterval(action->getDuration()), _inner(action), _rate(rate) {
    _inner->retain();
}

EaseRateAction::~EaseRateAction() {
    _inner->release();
}

void EaseRateAction::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _inner->startWithTarget(target);
}

void EaseRateAction::stop() {
    _inner->stop();
    ActionInterval::stop();
}

void EaseRateAction::update(float t) {
    // The end bypasses the curve, so the inner action gets exactly 1 whatever `pow` would round
    // to.
    _inner->update(t >= 1.0f ? 1.0f : ease(t));
}

EaseIn* EaseIn::create(ActionInterval* action, float rate) {
    if (!action) return nullptr;
    auto* ease = new EaseIn(action, rate);
    ease->autorelease();
    return ease;
}

EaseIn* EaseIn::clone() const {
    return create(_inner->clone(), _rate);
}

float EaseIn::ease(float t) const {
    return std::pow(t, _rate);
}

EaseOut* EaseOut::create(ActionInterval* action, float rate) {
    if (!action) return nullptr;
    auto* ease = new EaseOut(action, rate);
    ease->autorelease();
    return ease;
}

EaseOut* EaseOut::clone() const {
    return create(_inner->clone(), _rate);
}

float EaseOut::ease(float t) const {
    return std::pow(t, 1.0f / _rate);
}

EaseInOut* EaseInOut::create(ActionInterval* action, float rate) {
    if (!action) return nullptr;
    auto* ease = new EaseInOut(action, rate);
    ease->autorelease();
    return ease;
}

EaseInOut* EaseInOut::clone() const {
    return create(_inner->clone(), _rate);
}

float EaseInOut::ease(float t) const {
    float doubled = t * 2.0f;
    // With rate 2, t = 0.25 gives 0.5 * 0.5^2 = 0.125 and t = 0.75 gives 1 - 0.125 = 0.875; the
    // halves meet at 0.5.
    if (doubled < 1.0f) return 0.5f * std::pow(doubled, _rate);
    return 1.0f - 0.5f * std::pow(2.0f - doubled, _rate);
}

}  // namespace engine
