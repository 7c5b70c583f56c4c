/*
 * Builds one-by-one touch listeners and looks after their claimed touch ids, a plain vector
 * searched linearly; forgetting an id removes every matching entry and does nothing when none
 * matches.
 */
#include "engine/event/EventListenerTouchOneByOne.h"

#include <algorithm>

namespace engine {

EventListenerTouchOneByOne* EventListenerTouchOneByOne::create() {
    auto* listener = new EventListenerTouchOneByOne();
    listener->autorelease();
    return listener;
}

bool EventListenerTouchOneByOne::hasClaimed(int id) const {
    return std::find(_claimed.begin(), _claimed.end(), id) != _claimed.end();
}

void EventListenerTouchOneByOne::forget(int id) {
    _claimed.erase(std::remove(_claimed.begin(), _claimed.end(), id), _claimed.end());
}

}  // namespace engine
