/*
 * Collects what the controls report and hands it to the hero as one snapshot. frame() copies every
 * value, so input that arrives after the call does not change a frame already taken.
 */
#include "game/level/Input.h"

void Input::setKeyStatus(InputFrame::KEY key, bool pressed) {
    if (pressed) {
        _keys = static_cast<uint8_t>(_keys | key);
    } else {
        _keys = static_cast<uint8_t>(_keys & ~key);
    }
}

void Input::setRatioValue(InputFrame::RATIO ratio, float value) {
    if (ratio < 2) _ratio[ratio] = value;
}

float Input::getRatioValue(InputFrame::RATIO ratio) const {
    return ratio < 2 ? _ratio[ratio] : 0.0f;
}

void Input::reset() {
    constexpr uint8_t kAllKeys = InputFrame::KEY_RIGHT | InputFrame::KEY_LEFT | InputFrame::KEY_UP |
                                 InputFrame::KEY_DOWN | InputFrame::KEY_ROPE | InputFrame::KEY_PUSH;
    // The mask adds up to 63, so bits 64 and 128 of _keys stay as they were, and so does
    // _rotation.
    _keys = static_cast<uint8_t>(_keys & ~kAllKeys);
    _vector = engine::Vec2{};
    _ratio[0] = 0.0f;
    _ratio[1] = 0.0f;
}

InputFrame Input::frame() const {
    InputFrame frame;
    frame.keys = _keys;
    frame.ratio[0] = _ratio[0];
    frame.ratio[1] = _ratio[1];
    frame.rotation = _rotation;
    frame.vectorX = _vector.x;
    frame.vectorY = _vector.y;
    return frame;
}
