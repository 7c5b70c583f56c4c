#pragma once

#include <map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/event/EventTouch.h"
#include "engine/event/KeyCode.h"
#include "engine/scene/SceneHost.h"

namespace engine {

class Event;
class EventKeyboard;
class EventMouse;
class EventListener;
class Node;
class Touch;

// Delivers touches and keys to listeners. Order: fixed priorities below zero (lowest first), then the
// listeners of nodes by draw order with the top-most first (global z-order, then tree order), then fixed
// priorities above zero; equal fixed priorities in order of registration. A node's listener fires only while
// the node is running, and a touch begins on it only while it and all its ancestors are visible.
// Listeners added during a dispatch take part from the next one; removed ones stop at once.
// Main thread only.
class EventDispatcher final : public NodeListeners {
public:
    EventDispatcher();
    ~EventDispatcher();
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Registers `listener` (retained) for `node` (borrowed; the node removes its listeners when it dies).
    void addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node);
    // Registers `listener` (retained) at `priority` (not 0).
    void addEventListenerWithFixedPriority(EventListener* listener, int priority);
    void removeEventListener(EventListener* listener);
    void removeEventListenersForTarget(const Node* node) override;
    void removeAllEventListeners();

    // Delivers a touch phase for fingers `ids` at `screenPoints` (frame pixels, y down), converted to the
    // world by the scene's host (the director). Began starts the touches, Ended and Cancelled finish them; moves, ends and
    // cancels of unknown ids are ignored.
    void dispatchTouches(EventTouch::EventCode phase, const std::vector<int>& ids,
                         const std::vector<Vec2>& screenPoints);
    // Delivers a key press or release.
    void dispatchKey(KeyCode key, bool pressed);
    // Delivers a turn of the mouse wheel by `scroll` notches (y up positive) with the pointer at `screenPoint`
    // (frame pixels, y down), to the mouse listeners of shown nodes, top-most first, until one stops it.
    void dispatchMouseScroll(const Vec2& scroll, const Vec2& screenPoint);
    // Delivers an event built by the caller (its touches borrowed).
    void dispatchEvent(Event& event);
    // Ends every touch in progress with a cancel (the window lost focus, the scene changed).
    void cancelAllTouches();

private:
    // The registered listeners of one kind (touch, keyboard or mouse) in dispatch order.
    std::vector<EventListener*> orderedListeners(Event::Type kind) const;
    void dispatchTouchEvent(EventTouch& event);
    void dispatchKeyboardEvent(EventKeyboard& event);
    void dispatchMouseEvent(EventMouse& event);
    // After a dispatch: listeners added meanwhile join, removed ones go.
    void endDispatch();
    void insert(EventListener* listener);
    void collectRemoved();

    std::vector<EventListener*> _listeners;  // retained, in order of registration
    std::vector<EventListener*> _pending;    // retained, added during a dispatch
    std::map<int, Touch*> _activeTouches;    // retained
    unsigned long long _nextOrder = 0;
    int _dispatching = 0;
    bool _hasRemoved = false;
};

}  // namespace engine
