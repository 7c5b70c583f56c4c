/*
 * Sends a request through the current backend and returns its outcome on the main thread: the
 * backend's completion, on whatever thread, only queues a function with the scheduler.
 */
#include "engine/net/HttpClient.h"

#include <memory>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/net/HttpRequest.h"
#include "engine/net/HttpResponse.h"
#include "engine/net/NetService.h"

namespace engine {

HttpClient* HttpClient::getInstance() {
    static HttpClient* client = new HttpClient();
    return client;
}

void HttpClient::sendImmediate(const HttpRequest& request, Callback callback) {
    // Copies of the closures below share this one callback and its captures.
    auto shared = std::make_shared<Callback>(std::move(callback));
    NetService::get()->performHttp(request, [shared](HttpResponse response) {
        auto delivered = std::make_shared<HttpResponse>(std::move(response));
        Director::getInstance()->getScheduler()->performFunctionInMainThread([shared, delivered]() {
            // An empty callback is allowed: the request still goes out, and its outcome is
            // dropped.
            if (*shared) (*shared)(*delivered);
        });
    });
}

}  // namespace engine
