#pragma once

#include "engine/action/Action.h"

namespace engine {

// Turns the target by a fixed angle in degrees (positive is clockwise).
class RotateBy : public ActionInterval {
public:
    // Autoreleased.
    static RotateBy* create(float duration, float deltaDegrees);
    RotateBy* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    RotateBy(float duration, float delta) : ActionInterval(duration), _delta(delta) {}
    float _start = 0.0f;
    float _delta;
};

// Turns the target to an angle in degrees the short way round (at most half a turn); it ends exactly on the
// given angle.
class RotateTo : public ActionInterval {
public:
    // Autoreleased.
    static RotateTo* create(float duration, float degrees);
    RotateTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    RotateTo(float duration, float degrees) : ActionInterval(duration), _end(degrees) {}
    float _start = 0.0f;
    float _diff = 0.0f;
    float _end;
};

}  // namespace engine
