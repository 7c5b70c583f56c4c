#pragma once

#include <functional>
#include <string>

namespace engine {

// printf-style line to the engine log (standard error by default). Any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where log lines go (tests capture them); an empty function restores standard error.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace engine
