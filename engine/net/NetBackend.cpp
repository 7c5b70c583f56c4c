/*
 * Defines the virtual destructors of the three network interfaces out of line.
 */
#include "engine/net/NetBackend.h"

namespace engine {

WebSocketEvents::~WebSocketEvents() = default;
WebSocketTransport::~WebSocketTransport() = default;
NetBackend::~NetBackend() = default;

}  // namespace engine
