/*
 * Translates SDL events into touches, keys, scrolling and text for the engine. `handle` is called
 * once per event and keeps just enough state to give consistent sequences: whether the mouse
 * button is down, which touch number each finger holds, and where the pointer was last. Repeated
 * presses and releases with no matching press are swallowed, so the dispatcher gets one beginning
 * and one end per touch. Key events are offered to an attached text field before they become game
 * keys. `setSizes` must follow every resize, or positions are scaled wrongly.
 */
#include "engine/platform/sdl/SDLInput.h"

#include <SDL.h>

#include "engine/event/EventDispatcher.h"
#include "engine/ui/TextField.h"

namespace engine {

namespace {
using Phase = EventTouch::EventCode;
}

void SDLInput::setSizes(const Size& window, const Size& frame) {
    _window = window;
    _frame = frame;
}

Vec2 SDLInput::toFrame(float windowX, float windowY) const {
    // With a window 640 wide and a frame 1280 wide, x = 100 becomes 200. An empty window size
    // falls back to a factor of 1 instead of dividing by zero.
    float sx = _window.width > 0 ? _frame.width / _window.width : 1.0f;
    float sy = _window.height > 0 ? _frame.height / _window.height : 1.0f;
    return Vec2(windowX * sx, windowY * sy);
}

KeyCode SDLInput::keyCodeFor(int sdlKey) {
    // Relies on the letters being consecutive in both enumerations: SDLK_c is 2 past SDLK_a, so it
    // becomes KeyCode::A + 2. The digits work the same way.
    if (sdlKey >= SDLK_a && sdlKey <= SDLK_z)
        return static_cast<KeyCode>(int(KeyCode::A) + (sdlKey - SDLK_a));
    if (sdlKey >= SDLK_0 && sdlKey <= SDLK_9)
        return static_cast<KeyCode>(int(KeyCode::Digit0) + (sdlKey - SDLK_0));
    switch (sdlKey) {
        case SDLK_ESCAPE:
        case SDLK_BACKSPACE:
        case SDLK_AC_BACK:
            return KeyCode::Back;
        case SDLK_TAB:
            return KeyCode::Tab;
        case SDLK_RETURN:
            return KeyCode::Enter;
        case SDLK_KP_ENTER:
            return KeyCode::KeypadEnter;
        case SDLK_SPACE:
            return KeyCode::Space;
        case SDLK_LEFT:
            return KeyCode::LeftArrow;
        case SDLK_RIGHT:
            return KeyCode::RightArrow;
        case SDLK_UP:
            return KeyCode::UpArrow;
        case SDLK_DOWN:
            return KeyCode::DownArrow;
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
            return KeyCode::Shift;
        case SDLK_LCTRL:
        case SDLK_RCTRL:
            return KeyCode::Ctrl;
        case SDLK_LALT:
        case SDLK_RALT:
            return KeyCode::Alt;
        case SDLK_MENU:
        case SDLK_APPLICATION:
            return KeyCode::Menu;
        default:
            return KeyCode::None;
    }
}

bool SDLInput::keyReachesGame(int sdlKey) {
    return sdlKey == SDLK_ESCAPE || sdlKey == SDLK_AC_BACK || sdlKey == SDLK_RETURN || sdlKey == SDLK_KP_ENTER;
}

bool SDLInput::handle(const SDL_Event& event) {
    switch (event.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touch screens also send made-up mouse events; their fingers are handled below.
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT)
                return false;
            bool down = event.type == SDL_MOUSEBUTTONDOWN;
            _pointer = toFrame(float(event.button.x), float(event.button.y));
            // A release after `cancelTouches` finds the button already up and sends nothing, so a
            // cancelled touch does not also end.
            if (down == _mouseDown) return true;
            _mouseDown = down;
            _dispatcher.dispatchTouches(down ? Phase::Began : Phase::Ended, {0},
                                        {toFrame(float(event.button.x), float(event.button.y))});
            return true;
        }
        case SDL_MOUSEMOTION:
            if (event.motion.which == SDL_TOUCH_MOUSEID) return false;
            // Followed even with no button held, because the wheel event scrolls at this position.
            _pointer = toFrame(float(event.motion.x), float(event.motion.y));
            if (!_mouseDown) return false;
            _dispatcher.dispatchTouches(Phase::Moved, {0},
                                        {toFrame(float(event.motion.x), float(event.motion.y))});
            return true;
        case SDL_MOUSEWHEEL: {
            if (event.wheel.which == SDL_TOUCH_MOUSEID) return false;
            // SDL reports the deltas negated when the system's scrolling is flipped; this turns
            // them back.
            const float flip = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -1.0f : 1.0f;
            _dispatcher.dispatchMouseScroll(Vec2(flip * float(event.wheel.x), flip * float(event.wheel.y)), _pointer);
            return true;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            long long finger = static_cast<long long>(event.tfinger.fingerId);
            // SDL gives finger positions as fractions of the window, 0 to 1, so they scale by the
            // frame size directly and do not go through toFrame.
            Vec2 at = Vec2(event.tfinger.x * _frame.width, event.tfinger.y * _frame.height);
            auto known = _fingers.find(finger);
            if (event.type == SDL_FINGERDOWN) {
                if (known != _fingers.end()) return true;
                auto taken = [&](int id) {
                    for (const auto& entry : _fingers)
                        if (entry.second == id) return true;
                    return false;
                };
                // With touches 1, 2 and 3 held, lifting 2 makes the next finger touch 2 again.
                int id = 1;  // the lowest number no finger holds; 0 is the mouse
                while (taken(id)) ++id;
                _fingers[finger] = id;
                _dispatcher.dispatchTouches(Phase::Began, {id}, {at});
                return true;
            }
            // Happens for fingers still on the screen after `cancelTouches`: their later moves and
            // lifts are dropped.
            if (known == _fingers.end()) return true;
            int id = known->second;
            // The number was copied out first, since erasing invalidates `known`. Erasing before
            // the dispatch means a handler that cancels all touches finds this finger already
            // gone.
            if (event.type == SDL_FINGERUP) _fingers.erase(known);
            _dispatcher.dispatchTouches(event.type == SDL_FINGERUP ? Phase::Ended : Phase::Moved, {id}, {at});
            return true;
        }
        case SDL_TEXTINPUT:
            // Only committed text arrives here (an input method's composition comes as SDL_TEXTEDITING).
            if (ui::TextField* field = ui::TextField::getAttached()) field->insertText(event.text.text);
            return true;
        case SDL_TEXTEDITING:
            return true;
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ui::TextField::getAttached() && !keyReachesGame(event.key.keysym.sym)) {
                // Typing: Backspace deletes (held, it repeats) and the other keys are the text's.
                if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_BACKSPACE)
                    ui::TextField::getAttached()->deleteBackward();
                return true;
            }
            // Comes after the text field's branch, so a held Backspace still repeats while typing.
            if (event.key.repeat) return true;  // one press per press, however long the key is held
            KeyCode code = keyCodeFor(event.key.keysym.sym);
            if (code == KeyCode::None) return false;
            _dispatcher.dispatchKey(code, event.type == SDL_KEYDOWN);
            return true;
        }
        default:
            return false;
    }
}

// The local state is cleared before the dispatcher runs its handlers, and the real releases that
// arrive later then match nothing.
void SDLInput::cancelTouches() {
    _mouseDown = false;
    _fingers.clear();
    _dispatcher.cancelAllTouches();
}

}  // namespace engine
