/*
 * Keeps the registered listeners and the touches in progress, and delivers touch, keyboard and
 * mouse events in priority order. Raw input enters through dispatchTouches, dispatchKey and
 * dispatchMouseScroll, which build an event and pass it to the dispatch function of its kind;
 * dispatchEvent takes a ready-made event. Each dispatch walks an ordered, retained snapshot of the
 * listeners. Meanwhile new listeners wait in `_pending` and removed ones are only marked in
 * `_listeners`, until the outermost endDispatch settles both. A Touch stays in `_activeTouches`
 * from Began to Ended or Cancelled, so all its phases carry the same object.
 */
#include "engine/event/EventDispatcher.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "engine/base/Log.h"
#include "engine/event/EventKeyboard.h"
#include "engine/event/EventMouse.h"
#include "engine/event/EventListenerKeyboard.h"
#include "engine/event/EventListenerMouse.h"
#include "engine/event/EventListenerTouchAllAtOnce.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/Touch.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {

// Both touch listener types fall into the default case, so one snapshot serves the two passes of
// dispatchTouchEvent.
Event::Type kindOf(const EventListener* listener) {
    switch (listener->getType()) {
        case EventListener::Type::Keyboard:
            return Event::Type::Keyboard;
        case EventListener::Type::Mouse:
            return Event::Type::Mouse;
        default:
            return Event::Type::Touch;
    }
}

// Walks up through the parents: one hidden ancestor hides the node, even if its own flag says
// visible.
bool isShown(const Node* node) {
    for (; node; node = node->getParent()) {
        if (!node->isVisible()) return false;
    }
    return true;
}

// Numbers the wanted nodes of the tree in draw order: children below zero, the node, then the rest.
void numberInDrawOrder(Node* node, const std::unordered_set<const Node*>& wanted,
                       std::unordered_map<const Node*, size_t>& order, size_t& counter) {
    // The loop below stops at the first child that is not below zero, so the children must be
    // sorted first. For a childless pair at z -1 and 2, the first gets 0, this node 1 and the
    // second 2. The counter also advances for nodes nobody wants, since only the relative order
    // matters.
    node->sortAllChildren();
    const auto& children = node->getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i)
        numberInDrawOrder(children[i], wanted, order, counter);
    if (wanted.count(node)) order[node] = counter;
    ++counter;
    for (; i < children.size(); ++i) numberInDrawOrder(children[i], wanted, order, counter);
}

// Holds a reference to each listener of a dispatch so that callbacks may remove them.
struct RetainedListeners {
    explicit RetainedListeners(std::vector<EventListener*> list) : listeners(std::move(list)) {
        for (EventListener* l : listeners) l->retain();
    }
    ~RetainedListeners() {
        for (EventListener* l : listeners) l->release();
    }
    std::vector<EventListener*> listeners;
};

}  // namespace

EventDispatcher::EventDispatcher() = default;

EventDispatcher::~EventDispatcher() {
    removeAllEventListeners();
    // Touches still down at this point hold the reference that dispatchTouches took for the map.
    for (auto& [id, touch] : _activeTouches) touch->release();
}

// Takes the dispatcher's reference, given back on removal. `_order` grows with each registration
// and breaks ties when listeners are sorted. During a dispatch the listener goes to `_pending`, so
// it is first called by a dispatch that starts after endDispatch has merged it.
void EventDispatcher::insert(EventListener* listener) {
    listener->retain();
    listener->_registered = true;
    listener->_order = _nextOrder++;
    (_dispatching ? _pending : _listeners).push_back(listener);
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(EventListener* listener, Node* node) {
    if (!listener || !node || listener->_registered) {
        log("EventDispatcher: listener refused (null, no node, or already registered)");
        return;
    }
    listener->_node = node;
    listener->_fixedPriority = 0;
    insert(listener);
}

// Negative priorities are called before the scene-graph listeners and positive ones after them,
// for instance -5, -1, graph, 1, 10. Zero is the value scene-graph listeners carry, so it is
// refused here.
void EventDispatcher::addEventListenerWithFixedPriority(EventListener* listener, int priority) {
    if (!listener || priority == 0 || listener->_registered) {
        log("EventDispatcher: listener refused (null, priority 0, or already registered)");
        return;
    }
    listener->_node = nullptr;
    listener->_fixedPriority = priority;
    insert(listener);
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    if (!listener || !listener->_registered) return;
    // Cleared at once, even during a dispatch: the walks test this flag before each call, so a
    // listener removed by an earlier callback is not called any more.
    listener->_registered = false;
    // Claims end with the registration; otherwise a listener added again later could receive moves
    // of a touch it claimed before.
    if (listener->getType() == EventListener::Type::TouchOneByOne)
        static_cast<EventListenerTouchOneByOne*>(listener)->_claimed.clear();
    auto pending = std::find(_pending.begin(), _pending.end(), listener);
    if (pending != _pending.end()) {
        _pending.erase(pending);
        listener->release();
        return;
    }
    // An entry in `_listeners` is only marked here. It is taken out and released now if no
    // dispatch is running, or else by the outermost endDispatch.
    _hasRemoved = true;
    if (!_dispatching) collectRemoved();
}

void EventDispatcher::removeEventListenersForTarget(const Node* node) {
    if (!node) return;
    for (auto* list : {&_listeners, &_pending}) {
        // Goes backwards, because removing the entry at `i` shifts only the entries after it,
        // which were already visited.
        for (size_t i = list->size(); i-- > 0;) {
            EventListener* listener = (*list)[i];
            if (i < list->size() && listener->_node == node && listener->_registered) {
                // The listener can stay in `_listeners` until the dispatch ends, so it must not
                // keep pointing at the node. This has to come before the removal, which may drop
                // the last reference and delete the listener.
                listener->_node = nullptr;
                removeEventListener(listener);
            }
        }
    }
}

void EventDispatcher::removeAllEventListeners() {
    // Works on a copy, since each removal can change either list.
    std::vector<EventListener*> all = _listeners;
    all.insert(all.end(), _pending.begin(), _pending.end());
    for (EventListener* listener : all) {
        if (listener->_registered) removeEventListener(listener);
    }
}

void EventDispatcher::collectRemoved() {
    if (!_hasRemoved) return;
    // Reset before the releases below, so that a removal made while they run sets it again and is
    // not lost.
    _hasRemoved = false;
    // A partition keeps the removed pointers intact at the tail, where they are still needed for
    // their release; std::remove_if would leave unspecified values there. Being stable, it also
    // keeps the remaining listeners in their order.
    auto gone = std::stable_partition(_listeners.begin(), _listeners.end(),
                                      [](const EventListener* l) { return l->_registered; });
    std::vector<EventListener*> removed(gone, _listeners.end());
    _listeners.erase(gone, _listeners.end());
    // Released only after the list has been shortened, because deleting a listener also destroys
    // whatever its callbacks captured, and that code may call the dispatcher again.
    for (EventListener* listener : removed) listener->release();
}

// Builds the calling order for one kind of event: negative priorities, scene-graph listeners, then
// positive priorities. Visibility and the enabled flag are not tested here; the dispatch functions
// check them just before each call, since callbacks can change them.
std::vector<EventListener*> EventDispatcher::orderedListeners(Event::Type kind) const {
    std::vector<EventListener*> below, graph, above;
    std::unordered_set<const Node*> wanted;
    for (EventListener* listener : _listeners) {
        if (!listener->_registered || kindOf(listener) != kind) continue;
        if (listener->_node) {
            if (!listener->_node->isRunning()) continue;
            graph.push_back(listener);
            wanted.insert(listener->_node);
        } else {
            (listener->_fixedPriority < 0 ? below : above).push_back(listener);
        }
    }
    // The lower number goes first, and equal priorities keep registration order, the reverse of
    // the tie rule for scene-graph listeners.
    auto byPriority = [](const EventListener* l, const EventListener* r) {
        return l->_fixedPriority != r->_fixedPriority ? l->_fixedPriority < r->_fixedPriority
                                                      : l->_order < r->_order;
    };
    std::sort(below.begin(), below.end(), byPriority);
    std::sort(above.begin(), above.end(), byPriority);
    if (!graph.empty()) {
        std::unordered_map<const Node*, size_t> order;
        size_t counter = 0;
        SceneHost* host = SceneHost::get();
        if (Scene* scene = host ? host->getRunningScene() : nullptr)
            numberInDrawOrder(scene, wanted, order, counter);
        // Drops listeners whose node was not reached from the running scene; with no host or no
        // running scene that is all of them. The sort below relies on this, as `order.at` throws
        // for a node without a number.
        graph.erase(std::remove_if(graph.begin(), graph.end(),
                                   [&](const EventListener* l) { return order.count(l->_node) == 0; }),
                    graph.end());
        // Top-most first: higher global z-order, then later in draw order, then the later registration.
        std::sort(graph.begin(), graph.end(), [&](const EventListener* l, const EventListener* r) {
            // For example, with nodes A (global z 0, draw position 4), B (0, 7) and C (1, 2), the
            // order is C, B, A: C wins by global z, and B is drawn after A.
            float lz = l->_node->getGlobalZOrder(), rz = r->_node->getGlobalZOrder();
            if (lz != rz) return lz > rz;
            size_t lo = order.at(l->_node), ro = order.at(r->_node);
            if (lo != ro) return lo > ro;
            return l->_order > r->_order;
        });
    }
    below.insert(below.end(), graph.begin(), graph.end());
    below.insert(below.end(), above.begin(), above.end());
    return below;
}

// The casts are unchecked and trust the type tag, so an event tagged Touch must really be an
// EventTouch, and likewise for the other kinds.
void EventDispatcher::dispatchEvent(Event& event) {
    switch (event.getType()) {
        case Event::Type::Touch:
            dispatchTouchEvent(static_cast<EventTouch&>(event));
            break;
        case Event::Type::Keyboard:
            dispatchKeyboardEvent(static_cast<EventKeyboard&>(event));
            break;
        case Event::Type::Mouse:
            dispatchMouseEvent(static_cast<EventMouse&>(event));
            break;
    }
}

void EventDispatcher::endDispatch() {
    // A callback may start another dispatch, taking the depth from 1 to 2 and back to 1. Only the
    // return to 0 changes `_listeners`, when no outer walk is left.
    if (--_dispatching == 0) {
        for (EventListener* listener : _pending) _listeners.push_back(listener);
        _pending.clear();
        collectRemoved();
    }
}

void EventDispatcher::dispatchTouchEvent(EventTouch& event) {
    ++_dispatching;
    RetainedListeners held(orderedListeners(Event::Type::Touch));
    const auto code = event.getEventCode();
    const bool began = code == EventTouch::EventCode::Began;
    const bool finishing = code == EventTouch::EventCode::Ended || code == EventTouch::EventCode::Cancelled;
    // Touches that no one-by-one listener has swallowed; the second pass delivers these together.
    std::vector<Touch*> remaining = event.getTouches();

    for (Touch* touch : event.getTouches()) {
        const int id = touch->getId();
        for (EventListener* base : held.listeners) {
            if (base->getType() != EventListener::Type::TouchOneByOne) continue;
            auto* listener = static_cast<EventListenerTouchOneByOne*>(base);
            // Checked again for each call, because an earlier callback may have removed or
            // disabled this listener, or taken its node off the running scene.
            if (!listener->_registered || !listener->isEnabled()) continue;
            Node* node = listener->_node;
            if (node && !node->isRunning()) continue;
            bool claimed = false;
            event.setCurrentTarget(node);
            if (began) {
                // Visibility matters only when a touch begins: a node hidden in mid-touch still
                // receives the moves and the end of a touch it has claimed.
                if (node && !isShown(node)) continue;
                if (listener->onTouchBegan && listener->onTouchBegan(touch, &event)) {
                    claimed = true;
                    // The callback may have removed its own listener, whose claims were cleared
                    // then; a claim added now would outlive the registration.
                    if (listener->_registered) listener->_claimed.push_back(id);
                }
            } else if (listener->hasClaimed(id)) {
                claimed = true;
                // Forgotten before the callback runs, so that a dispatch started inside it, such
                // as cancelAllTouches, does not finish the same touch on this listener a second
                // time.
                if (finishing) listener->forget(id);
                if (code == EventTouch::EventCode::Moved && listener->onTouchMoved) {
                    listener->onTouchMoved(touch, &event);
                } else if (code == EventTouch::EventCode::Ended && listener->onTouchEnded) {
                    listener->onTouchEnded(touch, &event);
                } else if (code == EventTouch::EventCode::Cancelled && listener->onTouchCancelled) {
                    listener->onTouchCancelled(touch, &event);
                }
            }
            // A swallowed touch goes to no later listener and is left out of the second pass. With
            // touches 1 and 2 down and 1 swallowed, the all-at-once listeners get only touch 2. A
            // claim without swallowing lets the touch travel on.
            if (claimed && listener->isSwallowTouches()) {
                remaining.erase(std::remove(remaining.begin(), remaining.end(), touch), remaining.end());
                break;
            }
            if (event.isStopped()) break;
        }
        if (event.isStopped()) break;
    }

    if (!event.isStopped() && !remaining.empty()) {
        for (EventListener* base : held.listeners) {
            if (base->getType() != EventListener::Type::TouchAllAtOnce) continue;
            auto* listener = static_cast<EventListenerTouchAllAtOnce*>(base);
            if (!listener->_registered || !listener->isEnabled()) continue;
            Node* node = listener->_node;
            // As in the first pass, a hidden node misses only the beginning; later phases still
            // arrive.
            if (node && (!node->isRunning() || (began && !isShown(node)))) continue;
            event.setCurrentTarget(node);
            const EventListenerTouchAllAtOnce::Callback* callback = nullptr;
            switch (code) {
                case EventTouch::EventCode::Began:
                    callback = &listener->onTouchesBegan;
                    break;
                case EventTouch::EventCode::Moved:
                    callback = &listener->onTouchesMoved;
                    break;
                case EventTouch::EventCode::Ended:
                    callback = &listener->onTouchesEnded;
                    break;
                case EventTouch::EventCode::Cancelled:
                    callback = &listener->onTouchesCancelled;
                    break;
            }
            if (*callback) (*callback)(remaining, &event);
            if (event.isStopped()) break;
        }
    }

    // Walks `_listeners` instead of the snapshot, which leaves out listeners whose node is not
    // running. If one of those kept its claim on id 3, it would receive the moves of the next
    // touch that uses id 3. This runs after stopPropagation too.
    if (finishing) {
        // A finished touch is no one's any more, whoever skipped it on the way.
        for (EventListener* base : _listeners) {
            if (base->getType() != EventListener::Type::TouchOneByOne) continue;
            for (Touch* touch : event.getTouches())
                static_cast<EventListenerTouchOneByOne*>(base)->forget(touch->getId());
        }
    }
    event.setCurrentTarget(nullptr);
    // `held` keeps its references until the function returns, so the cleanup done here cannot
    // delete a listener of this snapshot.
    endDispatch();
}

void EventDispatcher::dispatchKeyboardEvent(EventKeyboard& event) {
    ++_dispatching;
    RetainedListeners held(orderedListeners(Event::Type::Keyboard));
    for (EventListener* base : held.listeners) {
        auto* listener = static_cast<EventListenerKeyboard*>(base);
        if (!listener->_registered || !listener->isEnabled()) continue;
        Node* node = listener->_node;
        // Unlike touches, keys have no claim: visibility is tested on every event, so a node
        // hidden between press and release does not get the release.
        if (node && (!node->isRunning() || !isShown(node))) continue;
        event.setCurrentTarget(node);
        const auto& callback = event.isPressed() ? listener->onKeyPressed : listener->onKeyReleased;
        if (callback) callback(event.getKeyCode(), &event);
        if (event.isStopped()) break;
    }
    event.setCurrentTarget(nullptr);
    endDispatch();
}

void EventDispatcher::dispatchMouseEvent(EventMouse& event) {
    ++_dispatching;
    RetainedListeners held(orderedListeners(Event::Type::Mouse));
    for (EventListener* base : held.listeners) {
        auto* listener = static_cast<EventListenerMouse*>(base);
        if (!listener->_registered || !listener->isEnabled()) continue;
        Node* node = listener->_node;
        // A scroll has no phases, so the node must be running and shown each time.
        if (node && (!node->isRunning() || !isShown(node))) continue;
        event.setCurrentTarget(node);
        if (listener->onMouseScroll) listener->onMouseScroll(&event);
        if (event.isStopped()) break;
    }
    event.setCurrentTarget(nullptr);
    endDispatch();
}

void EventDispatcher::dispatchMouseScroll(const Vec2& scroll, const Vec2& screenPoint) {
    const SceneHost* host = SceneHost::get();
    // Without a scene host there is nothing to convert with, and the screen point is used as it
    // is.
    EventMouse event(scroll, host ? host->convertToGL(screenPoint) : screenPoint);
    dispatchMouseEvent(event);
}

void EventDispatcher::dispatchTouches(EventTouch::EventCode phase, const std::vector<int>& ids,
                                      const std::vector<Vec2>& screenPoints) {
    if (ids.size() != screenPoints.size()) {
        log("EventDispatcher::dispatchTouches: %zu ids but %zu points", ids.size(), screenPoints.size());
        return;
    }
    const SceneHost* host = SceneHost::get();
    std::vector<Touch*> touches;
    for (size_t i = 0; i < ids.size(); ++i) {
        Vec2 world = host ? host->convertToGL(screenPoints[i]) : screenPoints[i];
        auto it = _activeTouches.find(ids[i]);
        if (phase == EventTouch::EventCode::Began) {
            // A Began for an id still in the map replaces the old Touch, whose map reference is
            // dropped here.
            if (it != _activeTouches.end()) {
                it->second->release();
                _activeTouches.erase(it);
            }
            Touch* touch = Touch::create(ids[i], screenPoints[i], world);
            // The map's own reference, given back when the touch finishes, is replaced, or is
            // still down when the dispatcher is destroyed.
            touch->retain();
            _activeTouches[ids[i]] = touch;
            touches.push_back(touch);
        } else if (it != _activeTouches.end()) {
            // Later phases update the stored Touch, and ids that are not down are left out: a
            // Moved for ids 1 and 2 with only 1 active carries one touch.
            it->second->moveTo(screenPoints[i], world);
            touches.push_back(it->second);
        }
    }
    if (touches.empty()) return;
    // Holds the touches for the whole dispatch, since a callback may start another one that
    // finishes them and drops the map's references. The loop at the end of the function balances
    // this.
    for (Touch* touch : touches) touch->retain();
    EventTouch event(phase, touches);
    dispatchTouchEvent(event);
    if (phase == EventTouch::EventCode::Ended || phase == EventTouch::EventCode::Cancelled) {
        for (Touch* touch : touches) {
            auto it = _activeTouches.find(touch->getId());
            // A callback may already have finished this touch or begun a new one under the same
            // id, so the map's reference is given up only if the entry still holds this very
            // object.
            if (it != _activeTouches.end() && it->second == touch) {
                touch->release();
                _activeTouches.erase(it);
            }
        }
    }
    for (Touch* touch : touches) touch->release();
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    EventKeyboard event(key, pressed);
    dispatchKeyboardEvent(event);
}

void EventDispatcher::cancelAllTouches() {
    // Gathered first, because dispatchTouches erases from `_activeTouches` as it finishes the
    // touches. Each is cancelled at its current location in the view.
    std::vector<int> ids;
    std::vector<Vec2> points;
    for (const auto& [id, touch] : _activeTouches) {
        ids.push_back(id);
        points.push_back(touch->getLocationInView());
    }
    if (!ids.empty()) dispatchTouches(EventTouch::EventCode::Cancelled, ids, points);
}

}  // namespace engine
