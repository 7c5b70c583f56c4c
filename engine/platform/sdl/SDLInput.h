#pragma once

#include <map>

#include "engine/base/Math.h"
#include "engine/event/KeyCode.h"

union SDL_Event;

namespace engine {

class EventDispatcher;

// Turns SDL input events into the engine's touches and keys: the left mouse button is touch 0 (pressed:
// began, dragged: moved, released: ended), each finger of a touch screen is a touch numbered from 1, keys map
// to key codes (Escape and Backspace are the back key). Positions are scaled from window coordinates to the
// frame's pixels. The mouse wheel scrolls what lies under the pointer. While a text field is attached to the keyboard, typed text (SDL text input, committed
// text only) goes into it, Backspace deletes, and only Escape, Back, Return and keypad Enter reach the game as
// keys. Main thread only.
class SDLInput {
public:
    // Delivers to `dispatcher` (borrowed).
    explicit SDLInput(EventDispatcher& dispatcher) : _dispatcher(dispatcher) {}

    // Window size in window coordinates and frame size in pixels (they differ on high-density screens).
    void setSizes(const Size& window, const Size& frame);
    // Handles one event; true when it was input this class understood.
    bool handle(const SDL_Event& event);
    // Ends every touch in progress with a cancel (focus lost, window hidden).
    void cancelTouches();

    // The engine's key for an SDL key code, KeyCode::None for keys the game has no use for.
    static KeyCode keyCodeFor(int sdlKey);
    // Whether an SDL key still reaches the game as a key while a text field takes the typing.
    static bool keyReachesGame(int sdlKey);

private:
    Vec2 toFrame(float windowX, float windowY) const;

    EventDispatcher& _dispatcher;
    Size _window{640, 960};
    Size _frame{640, 960};
    bool _mouseDown = false;
    Vec2 _pointer;  // the mouse's last position (frame pixels), where the wheel scrolls
    std::map<long long, int> _fingers;  // SDL finger id -> touch id
};

}  // namespace engine
