#pragma once

#include <vector>

#include "engine/event/Event.h"

namespace engine {

class Touch;

// The touches of one phase (several fingers may change in one phase).
class EventTouch : public Event {
public:
    enum class EventCode { Began, Moved, Ended, Cancelled };

    // `touches` are borrowed for the dispatch.
    EventTouch(EventCode code, std::vector<Touch*> touches)
        : Event(Type::Touch), _code(code), _touches(std::move(touches)) {}

    EventCode getEventCode() const { return _code; }
    const std::vector<Touch*>& getTouches() const { return _touches; }

private:
    EventCode _code;
    std::vector<Touch*> _touches;
};

}  // namespace engine
