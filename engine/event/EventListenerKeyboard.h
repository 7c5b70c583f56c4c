/*
 * Pairs the keyboard listener type with two public callbacks, one for each key direction, which
 * stay empty std::function objects until the owner assigns them.
 */
#pragma once

#include <functional>

#include "engine/event/EventListener.h"
#include "engine/event/KeyCode.h"

namespace engine {

class Event;

// Receives key presses and releases.
class EventListenerKeyboard : public EventListener {
public:
    // Autoreleased.
    static EventListenerKeyboard* create();

    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;

private:
    EventListenerKeyboard() : EventListener(Type::Keyboard) {}
};

}  // namespace engine
