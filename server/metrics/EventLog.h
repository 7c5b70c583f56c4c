#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <unordered_map>

// The log lines about what one client did wrong (a dropped envelope, a closed channel, a refused request).
// Under attack they come by the thousand a second, and writing each would be a cost of its own; so lines
// are summarised by their kind (the text after the address): the first of a kind is written at once, the
// others within the next interval are counted, and once the interval is over one line says how many more
// came and from which address the last. A kind not seen for a whole interval is written at once again.
// Any thread.
class EventLog {
public:
    using Clock = std::chrono::steady_clock;

    // The log the server's rooms write to (summaries every ten seconds).
    static EventLog& instance();
    // printf-style "peer: what" to the instance's log.
    static void note(const std::string& peer, const char* format, ...) __attribute__((format(printf, 2, 3)));

    explicit EventLog(Clock::duration interval = std::chrono::seconds(10)) : _interval(interval) {}

    // "peer: what" at `now`: written, or counted when a line of the kind `what` was written within the
    // interval.
    void noteAt(Clock::time_point now, const std::string& peer, const std::string& what);
    // Writes the summary of each kind whose interval is over and forgets the kinds that were quiet through
    // theirs (the server calls it a few times a second).
    void flush(Clock::time_point now);
    // Writes every summary and forgets every kind (when the server starts and stops).
    void flushAll(Clock::time_point now = Clock::now());

    // Kinds told apart at most; past them, the lines of further kinds are counted as one kind.
    static constexpr size_t kMaxKinds = 256;

private:
    struct Kind {
        Clock::time_point since;
        long more = 0;
        std::string lastPeer;
    };

    static std::string summary(const std::string& what, const Kind& kind, Clock::duration over);

    const Clock::duration _interval;
    std::mutex _mutex;
    std::unordered_map<std::string, Kind> _kinds;
};
