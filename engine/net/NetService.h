#pragma once

#include <memory>

#include "engine/net/NetBackend.h"

namespace engine {

// Which backend this process's HTTP requests and WebSocket connections go through (HttpClient and WebSocket
// ask here): the Beast backend, created on first use, unless one was set. Any thread.
class NetService {
public:
    // The backend of this process (shared).
    static std::shared_ptr<NetBackend> get();
    // Replaces the backend of this process; null brings back the default on the next `get`. Requests already
    // started stay with the backend that took them.
    static void set(std::shared_ptr<NetBackend> backend);
};

}  // namespace engine
