#pragma once

#include <functional>

#include "engine/base/Math.h"

class Input;
namespace engine {
class Node;
}

// The touch joystick of the level screens (a match's and the tutorial's). A touch on the control panel holds
// the rope and shows the joystick where it began (kept clear of the panel's edges); a drag pushes the hero
// the way the finger moves, or, on a rope button (within 1.3 times the button's height of its centre),
// shortens ("up") or lengthens ("down") the rope; lifting the finger lets everything go. The nodes and the
// input state are borrowed from the screen, which outlives the joystick's use of them. Main thread only.
class TouchJoystick {
public:
    // Drives `input` from touches on `panel`, showing `joystick` (its children "up_down", the rope buttons,
    // and "stick"); each may be null. The joystick starts hidden and the input state reset.
    void attach(engine::Node* panel, engine::Node* joystick, Input* input);

    // The control panel widget named "controlPanel" of `content`, if there is one, passes its touches to
    // `onTouch` (phase as the engine's touch event type, point in world points); `stopListening` ends it.
    static void listen(engine::Node* content, std::function<void(int phase, const engine::Vec2& world)> onTouch);
    static void stopListening(engine::Node* content);

    // One touch phase (the engine's touch event type) at `world` (world points); nothing without a panel.
    void touch(int phase, const engine::Vec2& world);
    // Finger lifted: input state reset, joystick hidden and centred, the stick back unless it is animated.
    void clear();

    // While the screen animates the stick itself, the finger does not move it.
    void setStickAnimated(bool animated) { _stickAnimated = animated; }
    bool isStickAnimated() const { return _stickAnimated; }

    // Borrowed; null when the layout has none.
    engine::Node* getNode() const { return _joystick; }
    engine::Node* getRopeButtons() const { return _upDown; }
    engine::Node* getStick() const { return _stick; }

private:
    engine::Node* _panel = nullptr;
    engine::Node* _joystick = nullptr;
    engine::Node* _upDown = nullptr;
    engine::Node* _stick = nullptr;
    Input* _input = nullptr;
    // Where the last drag that counted ended, in the panel's coordinates.
    engine::Vec2 _touchLast;
    bool _stickAnimated = false;
};
