#include "server/metrics/EventLog.h"

#include <cstdarg>
#include <cstdio>
#include <vector>

#include "engine/base/Log.h"

namespace {

// What the lines of kinds past the cap are counted as.
const char kOtherKinds[] = "(lines of other kinds)";

}  // namespace

EventLog& EventLog::instance() {
    static EventLog log;
    return log;
}

void EventLog::note(const std::string& peer, const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    instance().noteAt(Clock::now(), peer, length < 0 ? std::string(format) : std::string(text));
}

std::string EventLog::summary(const std::string& what, const Kind& kind, Clock::duration over) {
    const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(over).count();
    return kind.lastPeer + ": " + what + " (and " + std::to_string(kind.more) + " more like it in the last " +
           std::to_string(seconds) + " s)";
}

void EventLog::noteAt(Clock::time_point now, const std::string& peer, const std::string& what) {
    std::string before;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        auto found = _kinds.find(what);
        bool first = found == _kinds.end();
        if (first) {
            // The last place is kept for the lines of further kinds, counted as one.
            auto [placed, inserted] =
                _kinds.emplace(_kinds.size() + 1 >= kMaxKinds ? kOtherKinds : what, Kind{now, 0, peer});
            found = placed;
            first = inserted;
        }
        if (!first) {
            Kind& kind = found->second;
            if (now - kind.since < _interval) {
                ++kind.more;
                kind.lastPeer = peer;
                return;
            }
            // Its interval is over and no flush has come yet: the summary first, then this line anew.
            if (kind.more > 0) before = summary(found->first, kind, now - kind.since);
            kind = Kind{now, 0, peer};
        }
    }
    if (!before.empty()) engine::log("%s", before.c_str());
    engine::log("%s: %s", peer.c_str(), what.c_str());
}

void EventLog::flush(Clock::time_point now) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (auto it = _kinds.begin(); it != _kinds.end();) {
            Kind& kind = it->second;
            if (now - kind.since < _interval) {
                ++it;
            } else if (kind.more == 0) {
                it = _kinds.erase(it);
            } else {
                // Still coming: the next interval is counted at once, its first line is not written again.
                lines.push_back(summary(it->first, kind, now - kind.since));
                kind = Kind{now, 0, kind.lastPeer};
                ++it;
            }
        }
    }
    for (const std::string& line : lines) engine::log("%s", line.c_str());
}

void EventLog::flushAll(Clock::time_point now) {
    std::vector<std::string> lines;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [what, kind] : _kinds) {
            if (kind.more > 0) lines.push_back(summary(what, kind, now - kind.since));
        }
        _kinds.clear();
    }
    for (const std::string& line : lines) engine::log("%s", line.c_str());
}
