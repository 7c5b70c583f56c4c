/*
 * Turns one finger on a panel into rope, push and direction input, with the joystick nodes
 * following as feedback. attach has to come first, because touch does nothing until it has both a
 * panel and an input. listen hands phases and world points to a callback in the form touch takes
 * them. Began holds the rope and sets a reference point, Moved measures drags against it, and
 * Ended or Cancelled goes through clear.
 */
#include "game/screens/widgets/TouchJoystick.h"

#include "engine/scene/Node.h"
#include "engine/ui/Widget.h"
#include "game/level/Input.h"
#include "game/level/InputFrame.h"

using engine::Vec2;

namespace {

// The joystick's centre keeps this far from the control panel's sides and from its bottom and top, where a
// thumb cannot reach round it.
constexpr float kSafeX = 100.0f;
constexpr float kSafeY = 180.0f;
// A drag shorter than this moves the stick but gives no direction.
constexpr float kDeadZone = 5.0f;
// The rope buttons answer within this many of their heights.
constexpr float kButtonReach = 1.3f;

// Shows the joystick at `point` of the panel, moved in so its centre keeps clear of the panel's edges.
void place(engine::Node* joystick, engine::Node* panel, const Vec2& point) {
    // Set before the centre is measured, since the conversion through world space below depends on
    // where the joystick stands now.
    joystick->setPosition(point);
    joystick->setVisible(true);
    const engine::Size size = joystick->getContentSize();
    const Vec2 centre =
        panel->convertToNodeSpace(joystick->convertToWorldSpace(Vec2{size.width * 0.5f, size.height * 0.5f}));
    const engine::Size area = panel->getContentSize();
    // On a panel 1000 wide, a centre at x 40 sets x to 100 and one at 950 sets it to 900.
    if (centre.x < kSafeX)
        joystick->setPositionX(kSafeX);
    else if (centre.x > area.width - kSafeX)
        joystick->setPositionX(area.width - kSafeX);
    if (centre.y < kSafeY)
        joystick->setPositionY(kSafeY);
    else if (centre.y > area.height - kSafeY)
        joystick->setPositionY(area.height - kSafeY);
}

engine::ui::Widget* controlPanel(engine::Node* content) {
    // dynamic_cast gives null both for a missing child and for one that is not a widget, so
    // callers need a single check.
    return content ? dynamic_cast<engine::ui::Widget*>(content->getChildByName("controlPanel")) : nullptr;
}

}  // namespace

void TouchJoystick::attach(engine::Node* panel, engine::Node* joystick, Input* input) {
    _panel = panel;
    _joystick = joystick;
    _input = input;
    if (_input) _input->reset();
    if (!_joystick) return;
    _joystick->setVisible(false);
    _upDown = _joystick->getChildByName("up_down");
    _stick = _joystick->getChildByName("stick");
}

void TouchJoystick::listen(engine::Node* content, std::function<void(int, const Vec2&)> onTouch) {
    engine::ui::Widget* panel = controlPanel(content);
    if (!panel) return;
    panel->setTouchEnabled(true);
    // The phase travels as an int, so the header can do without Widget.h; touch casts it back.
    panel->addTouchEventListener([panel, onTouch](engine::Ref*, engine::ui::TouchEventType type) {
        const Vec2 world = type == engine::ui::TouchEventType::Began   ? panel->getTouchBeganPosition()
                           : type == engine::ui::TouchEventType::Moved ? panel->getTouchMovePosition()
                                                                       : panel->getTouchEndPosition();
        onTouch(static_cast<int>(type), world);
    });
}

void TouchJoystick::stopListening(engine::Node* content) {
    if (engine::ui::Widget* panel = controlPanel(content)) panel->addTouchEventListener(nullptr);
}

void TouchJoystick::clear() {
    if (_input) _input->reset();
    if (!_joystick) return;
    _joystick->setVisible(false);
    if (_upDown) _upDown->setRotation(0.0f);
    // Both nodes are children of the joystick, so one's position fits the other without
    // conversion.
    if (_stick && _upDown && !_stickAnimated) _stick->setPosition(_upDown->getPosition());
}

void TouchJoystick::touch(int phase, const Vec2& world) {
    if (!_panel || !_input) return;
    const Vec2 point = _panel->convertToNodeSpace(world);
    switch (static_cast<engine::ui::TouchEventType>(phase)) {
        case engine::ui::TouchEventType::Began:
            _input->setKeyStatus(InputFrame::KEY_ROPE, true);
            _touchLast = point;
            if (_joystick) place(_joystick, _panel, point);
            break;
        case engine::ui::TouchEventType::Moved: {
            const Vec2 delta = point - _touchLast;
            if (_joystick && _stick && !_stickAnimated) _stick->setPosition(_joystick->convertToNodeSpace(world));
            bool button = false;
            // The buttons answer only while shown (the automatic rope hides them).
            engine::Node* up = _upDown && _upDown->isVisible() ? _upDown->getChildByName("up") : nullptr;
            engine::Node* down = up ? _upDown->getChildByName("down") : nullptr;
            if (up) {
                const engine::Size size = up->getContentSize();
                const float reach = kButtonReach * size.height;
                const Vec2 centre{size.width * 0.5f, size.height * 0.5f};
                // Measured in each button's own space, with the size of "up" serving both. A
                // height of 100 gives a reach of 130; where the two areas overlap, "up" is tested
                // first and wins.
                if ((up->convertToNodeSpace(world) - centre).length() < reach) {
                    _input->setRatioValue(InputFrame::RATIO_ROPE, -1.0f);
                    button = true;
                } else if (down && (down->convertToNodeSpace(world) - centre).length() < reach) {
                    _input->setRatioValue(InputFrame::RATIO_ROPE, 1.0f);
                    button = true;
                }
            }
            // Returning before _touchLast moves lets slow drags add up: of two moves of 3 in one
            // direction, the first is ignored and the second counts as 6. The rope ratio is
            // already set above, so a nearly still finger still works a button.
            if (delta.length() < kDeadZone) return;
            _touchLast = point;
            if (!button) {
                _input->setRatioValue(InputFrame::RATIO_ROPE, 0.0f);
                _input->setKeyStatus(InputFrame::KEY_PUSH, true);
                // The length is at least kDeadZone here, so this never divides by zero; a delta of
                // (6, 8) gives (0.6, 0.8).
                _input->setVector(delta * (1.0f / delta.length()));
            }
            break;
        }
        case engine::ui::TouchEventType::Ended:
        case engine::ui::TouchEventType::Cancelled:
            clear();
            break;
    }
}
