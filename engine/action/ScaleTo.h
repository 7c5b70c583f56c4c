/*
 * Interval actions that change a node's two scales over time, either to absolute values or by
 * factors. `startWithTarget` reads the starting scales from the target and `update` blends from
 * them to the end scales. The multiplying type inherits `update` and only fills in the end scales
 * when it starts.
 */
#pragma once

#include "engine/action/Action.h"

namespace engine {

// Scales the target to given x and y scales.
class ScaleTo : public ActionInterval {
public:
    // Autoreleased.
    static ScaleTo* create(float duration, float scale) { return create(duration, scale, scale); }
    static ScaleTo* create(float duration, float scaleX, float scaleY);
    ScaleTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    ScaleTo(float duration, float scaleX, float scaleY)
        : ActionInterval(duration), _endX(scaleX), _endY(scaleY) {}
    float _startX = 1.0f, _startY = 1.0f;
    float _endX, _endY;
};

// Multiplies the target's scales by given factors.
class ScaleBy : public ScaleTo {
public:
    // Autoreleased.
    static ScaleBy* create(float duration, float factor) { return create(duration, factor, factor); }
    static ScaleBy* create(float duration, float factorX, float factorY);
    ScaleBy* clone() const override;
    void startWithTarget(Node* target) override;

private:
    // The end scales given to the base here are overwritten by `startWithTarget`, once the
    // target's own scales are known.
    ScaleBy(float duration, float factorX, float factorY)
        : ScaleTo(duration, 1.0f, 1.0f), _factorX(factorX), _factorY(factorY) {}
    float _factorX, _factorY;
};

}  // namespace engine
