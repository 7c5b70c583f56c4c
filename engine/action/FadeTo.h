#pragma once

#include <cstdint>

#include "engine/action/Action.h"

namespace engine {

// Changes the target's opacity to a value (0-255) from whatever it was at the start.
class FadeTo : public ActionInterval {
public:
    // Autoreleased.
    static FadeTo* create(float duration, uint8_t opacity);
    FadeTo* clone() const override;
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    FadeTo(float duration, uint8_t opacity) : ActionInterval(duration), _end(opacity) {}
    uint8_t _start = 255;
    uint8_t _end;
};

// Fades the target to full opacity (255).
class FadeIn : public FadeTo {
public:
    // Autoreleased.
    static FadeIn* create(float duration);
    FadeIn* clone() const override;

private:
    explicit FadeIn(float duration) : FadeTo(duration, 255) {}
};

// Fades the target to transparent (0).
class FadeOut : public FadeTo {
public:
    // Autoreleased.
    static FadeOut* create(float duration);
    FadeOut* clone() const override;

private:
    explicit FadeOut(float duration) : FadeTo(duration, 0) {}
};

}  // namespace engine
