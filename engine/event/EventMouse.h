#pragma once

#include "engine/base/Math.h"
#include "engine/event/Event.h"

namespace engine {

// A turn of the mouse wheel (or a two-finger scroll on a touchpad) over a point of the world.
class EventMouse : public Event {
public:
    // `scroll`: notches turned, x to the right and y away from the player (up) positive; `location`: where the
    // pointer is, in world points.
    EventMouse(const Vec2& scroll, const Vec2& location) : Event(Type::Mouse), _scroll(scroll), _location(location) {}
    const Vec2& getScroll() const { return _scroll; }
    const Vec2& getLocation() const { return _location; }

private:
    Vec2 _scroll;
    Vec2 _location;
};

}  // namespace engine
