#pragma once

#include <functional>

#include "engine/event/EventListener.h"

namespace engine {

class EventMouse;

// Receives mouse wheel turns. A listener that uses one stops it (`stopPropagation`), so the views below the
// pointer do not scroll too.
class EventListenerMouse : public EventListener {
public:
    // Autoreleased.
    static EventListenerMouse* create();

    std::function<void(EventMouse*)> onMouseScroll;

private:
    EventListenerMouse() : EventListener(Type::Mouse) {}
};

}  // namespace engine
