/*
 * Supplies only creation and copying; the waiting itself comes from the inherited interval timing.
 */
#include "engine/action/DelayTime.h"

namespace engine {

DelayTime* DelayTime::create(float duration) {
    auto* action = new DelayTime(duration);
    action->autorelease();
    return action;
}

DelayTime* DelayTime::clone() const {
    return create(_duration);
}

}  // namespace engine
