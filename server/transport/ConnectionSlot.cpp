/*
 * Hands the connection's counted key back to the shared limiter under the state's mutex.
 */
#include "server/transport/ConnectionSlot.h"

#include <mutex>

#include "server/transport/ServerState.h"

ConnectionSlot::~ConnectionSlot() {
    std::lock_guard<std::mutex> lock(_state.mutex);
    _state.limiter.release(_key);
}
