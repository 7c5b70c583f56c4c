#pragma once

#include <functional>
#include <string>

namespace engine {

// printf-style line to the engine log (standard error by default). Any thread.
void log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// How much the log says: Info lines only (the default), or Debug lines too. PENDULA_LOG=debug in the
// environment starts the process at Debug.
enum class LogLevel { Info, Debug };
void setLogLevel(LogLevel level);
LogLevel getLogLevel();

// printf-style line, marked "debug: ", written only at LogLevel::Debug. Any thread.
void logDebug(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Replaces where log lines go (tests capture them); an empty function restores standard error.
void setLogSink(std::function<void(const std::string&)> sink);

}  // namespace engine
