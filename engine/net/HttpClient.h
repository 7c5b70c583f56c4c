#pragma once

#include <functional>

namespace engine {

struct HttpRequest;
struct HttpResponse;

// Sends HTTP POST requests through the process's network backend and hands each outcome to its callback on
// the main thread, at the start of a later frame. Main thread only.
class HttpClient {
public:
    using Callback = std::function<void(const HttpResponse& response)>;

    // The process-wide client (borrowed, never destroyed).
    static HttpClient* getInstance();

    // Sends `request` now (no queue); `callback` runs exactly once on the main thread.
    void sendImmediate(const HttpRequest& request, Callback callback);

private:
    HttpClient() = default;
};

}  // namespace engine
