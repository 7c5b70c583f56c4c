/*
 * Formats printf-style lines and passes each one to the installed sink, or to standard error when
 * there is none. Both log functions build the whole line first and then call `write`, whose mutex
 * keeps lines from different threads apart. The mutex, sink and level live in function-local
 * statics, so they are ready even when another static object logs during its construction.
 */
#include "engine/base/Log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace engine {

namespace {
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}
std::function<void(const std::string&)>& sink() {
    static std::function<void(const std::string&)> current;
    return current;
}
std::atomic<LogLevel>& level() {
    static std::atomic<LogLevel> current{[] {
        // Read once, when the level is first used; any value other than exactly "debug" gives
        // Info.
        const char* wanted = std::getenv("PENDULA_LOG");
        return wanted && std::strcmp(wanted, "debug") == 0 ? LogLevel::Debug : LogLevel::Info;
    }()};
    return current;
}

void write(const std::string& line) {
    // The lock is held while the sink runs, so a sink must not call `log` or `setLogSink` itself.
    std::lock_guard<std::mutex> lock(sinkMutex());
    if (sink()) {
        sink()(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
}

// The printf-style text of `pattern` and `args` (consumed).
std::string format(const char* pattern, va_list args) {
    char stackBuffer[512];
    va_list copy;
    // The first `vsnprintf` uses up `args`, so a second pass needs its own copy.
    va_copy(copy, args);
    int needed = std::vsnprintf(stackBuffer, sizeof stackBuffer, pattern, args);
    std::string line;
    if (needed < 0) {
        line = pattern;
    } else if (static_cast<size_t>(needed) < sizeof stackBuffer) {
        // `needed` leaves out the terminator: 511 characters still fit the 512 bytes, while 512
        // take the second pass.
        line.assign(stackBuffer, static_cast<size_t>(needed));
    } else {
        line.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), pattern, copy);
        line.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    return line;
}
}  // namespace

void log(const char* text, ...) {
    va_list args;
    va_start(args, text);
    std::string line = format(text, args);
    va_end(args);
    write(line);
}

void logDebug(const char* text, ...) {
    // Checked before formatting, so a suppressed line costs little.
    if (getLogLevel() != LogLevel::Debug) return;
    va_list args;
    va_start(args, text);
    std::string line = "debug: " + format(text, args);
    va_end(args);
    write(line);
}

void setLogLevel(LogLevel wanted) {
    level() = wanted;
}

LogLevel getLogLevel() {
    return level();
}

void setLogSink(std::function<void(const std::string&)> newSink) {
    std::lock_guard<std::mutex> lock(sinkMutex());
    sink() = std::move(newSink);
}

}  // namespace engine
