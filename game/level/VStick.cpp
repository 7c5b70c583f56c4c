#include "game/level/VStick.h"

#include <cmath>

#include "game/level/VPoint.h"

VStick::VStick(VPoint* a, VPoint* b)
    : _pointA(a), _pointB(b), _restLength(std::hypot(b->x - a->x, b->y - a->y)) {}

void VStick::contract() {
    const float dx = _pointB->x - _pointA->x;
    const float dy = _pointB->y - _pointA->y;
    const float dist = std::sqrt(dx * dx + dy * dy);
    // Two points on top of each other have no direction to push apart along.
    if (dist <= 0.0f) return;
    const float k = (_restLength - dist) / dist * 0.5f;
    const float ox = dx * k;
    const float oy = dy * k;
    _pointA->x -= ox;
    _pointA->y -= oy;
    _pointB->x += ox;
    _pointB->y += oy;
}
