#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

// One finger on the screen, from touch down to touch up. Locations are in world points (y up); the
// "InView" forms are the frame's pixels (origin top-left, y down). Main thread only.
class Touch : public Ref {
public:
    // A touch with `id` that starts at `screenPoint` (`worldPoint` in the world); autoreleased.
    static Touch* create(int id, const Vec2& screenPoint, const Vec2& worldPoint);

    int getId() const { return _id; }
    Vec2 getLocation() const { return _location; }
    Vec2 getPreviousLocation() const { return _previousLocation; }
    Vec2 getStartLocation() const { return _startLocation; }
    // Movement since the previous location.
    Vec2 getDelta() const { return _location - _previousLocation; }
    Vec2 getLocationInView() const { return _locationInView; }
    Vec2 getPreviousLocationInView() const { return _previousLocationInView; }
    Vec2 getStartLocationInView() const { return _startLocationInView; }

    // Moves the touch; the old location becomes the previous one.
    void moveTo(const Vec2& screenPoint, const Vec2& worldPoint);

private:
    Touch(int id, const Vec2& screenPoint, const Vec2& worldPoint);

    int _id;
    Vec2 _location, _previousLocation, _startLocation;
    Vec2 _locationInView, _previousLocationInView, _startLocationInView;
};

}  // namespace engine
