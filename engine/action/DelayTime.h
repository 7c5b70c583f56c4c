#pragma once

#include "engine/action/Action.h"

namespace engine {

// Does nothing for its duration; a pause inside sequences.
class DelayTime : public ActionInterval {
public:
    // Autoreleased.
    static DelayTime* create(float duration);
    DelayTime* clone() const override;

private:
    explicit DelayTime(float duration) : ActionInterval(duration) {}
};

}  // namespace engine
