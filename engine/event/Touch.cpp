/*
 * Holds one finger's current, previous and start positions in two coordinate forms that change
 * together.
 */
#include "engine/event/Touch.h"

namespace engine {

Touch* Touch::create(int id, const Vec2& screenPoint, const Vec2& worldPoint) {
    Touch* touch = new Touch(id, screenPoint, worldPoint);
    touch->autorelease();
    return touch;
}

Touch::Touch(int id, const Vec2& screenPoint, const Vec2& worldPoint)
    : _id(id),
      _location(worldPoint),
      _previousLocation(worldPoint),
      _startLocation(worldPoint),
      _locationInView(screenPoint),
      _previousLocationInView(screenPoint),
      _startLocationInView(screenPoint) {}

void Touch::moveTo(const Vec2& screenPoint, const Vec2& worldPoint) {
    // The old positions must be saved before they are overwritten; going from (1, 2) to (4, 6)
    // then gives a delta of (3, 4).
    _previousLocation = _location;
    _previousLocationInView = _locationInView;
    _location = worldPoint;
    _locationInView = screenPoint;
}

}  // namespace engine
