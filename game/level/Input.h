#pragma once

#include <cstdint>

#include "engine/base/Math.h"
#include "game/level/InputFrame.h"

// Where touch controls and keys leave their state; the hero reads it once per frame. The match owns one (see
// `LevelEvents::getInput`). Main thread only.
class Input {
public:
    // Sets the key bit when pressed, clears it otherwise.
    void setKeyStatus(InputFrame::KEY key, bool pressed);
    bool isKeyPressed(InputFrame::KEY key) const { return (_keys & key) != 0; }
    uint8_t getKeys() const { return _keys; }

    // Stores the value of ratio 0 or 1 (other indexes are ignored).
    void setRatioValue(InputFrame::RATIO ratio, float value);
    float getRatioValue(InputFrame::RATIO ratio) const;

    // The push direction (a unit vector of the swipe).
    void setVector(const engine::Vec2& vector) { _vector = vector; }
    const engine::Vec2& getVector() const { return _vector; }

    // Stored for the joystick's callers; the racers do not read it.
    void setRotation(float rotation) { _rotation = rotation; }
    float getRotation() const { return _rotation; }

    // Clears the six key bits, the vector and both ratios.
    void reset();

    // The state as the hero reads it.
    InputFrame frame() const;

private:
    uint8_t _keys = 0;
    float _ratio[2] = {0.0f, 0.0f};
    float _rotation = 0.0f;
    engine::Vec2 _vector;
};
