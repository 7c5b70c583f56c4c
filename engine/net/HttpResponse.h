#pragma once

#include <string>

namespace engine {

// The outcome of an HTTP request. `succeeded` is true when a response with a 2xx status arrived;
// `responseCode` is the status (0 when no response arrived at all), `errorBuffer` says what went wrong
// otherwise.
struct HttpResponse {
    bool succeeded = false;
    long responseCode = 0;
    std::string body;
    std::string errorBuffer;
};

}  // namespace engine
