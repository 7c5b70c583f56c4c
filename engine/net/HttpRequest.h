#pragma once

#include <string>
#include <vector>

namespace engine {

// One HTTP POST as the game sends it: the full URL ("http://" or "https://"), header lines in the form
// "Name:value" (sent in this order), and the body.
struct HttpRequest {
    std::string url;
    std::vector<std::string> headers;
    std::string body;
};

}  // namespace engine
