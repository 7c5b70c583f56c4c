#pragma once

#include <functional>
#include <vector>

#include "engine/event/EventListener.h"

namespace engine {

class Event;
class Touch;

// Receives touches one at a time. A touch whose `onTouchBegan` returns true is claimed: this listener then
// gets its moves, end or cancel; with swallowing on, listeners after it never see that touch.
class EventListenerTouchOneByOne : public EventListener {
public:
    // Autoreleased.
    static EventListenerTouchOneByOne* create();

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

    void setSwallowTouches(bool swallow) { _swallowTouches = swallow; }
    bool isSwallowTouches() const { return _swallowTouches; }
    // True while this listener holds the touch with `id`.
    bool hasClaimed(int id) const;

private:
    friend class EventDispatcher;
    EventListenerTouchOneByOne() : EventListener(Type::TouchOneByOne) {}
    void forget(int id);

    bool _swallowTouches = false;
    std::vector<int> _claimed;
};

}  // namespace engine
