/*
 * Steps one chain point without a stored velocity: the gap between current and old position is the
 * velocity, so x = 5 with oldX = 3 steps to 7.
 */
#include "game/level/VPoint.h"

namespace {
constexpr float kGravityX = 0.0f;
constexpr float kGravityY = 9.8f;
}  // namespace

void VPoint::setPos(float px, float py) {
    x = oldX = px;
    y = oldY = py;
}

void VPoint::update() {
    const float nx = 2.0f * x - oldX;
    const float ny = 2.0f * y - oldY;
    oldX = x;
    oldY = y;
    x = nx;
    y = ny;
}

void VPoint::applyGravity(float dt) {
    x -= dt * kGravityX;
    y -= dt * kGravityY;
}

float VPoint::gravityX() {
    return kGravityX;
}

float VPoint::gravityY() {
    return kGravityY;
}
