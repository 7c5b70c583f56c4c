#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Figures of the running server in the Prometheus text format. Counting is a relaxed atomic add (no lock
// on the paths every envelope takes), so the registry costs nothing the load tool can see. Families whose
// labels are not known in advance (refusal reasons, HTTP routes) keep their series in a map under a mutex;
// they are counted on rarer paths. Any thread.
class ServerMetrics {
public:
    // The outcome of one channel envelope.
    enum class Outcome { Answered, Rejected, Dropped, Failed, Count };

    // Latency buckets in seconds (the last one is +Inf).
    static constexpr std::array<double, 14> kBuckets = {0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01,
                                                        0.025,  0.05,    0.1,    0.25,  0.5,    1.0,  2.5};

    class Histogram {
    public:
        void observe(double seconds);
        // Counts per bucket (not cumulative; the last is over the largest bound), the sum and the count.
        std::array<uint64_t, kBuckets.size() + 1> counts() const;
        double sum() const { return double(_sumNanos.load(std::memory_order_relaxed)) * 1e-9; }
        uint64_t count() const;
        // The `q` quantile (0..1) of the observations counted in `counts`, from the bucket bounds: the upper
        // bound of the bucket holding it (0 when there are none).
        static double quantile(const std::array<uint64_t, kBuckets.size() + 1>& counts, double q);

    private:
        std::array<std::atomic<uint64_t>, kBuckets.size() + 1> _counts{};
        std::atomic<uint64_t> _sumNanos{0};
    };

    // The registry every part of the process counts in.
    static ServerMetrics& instance();
    // Off, nothing is counted and "/metrics" is not served (to measure what counting costs).
    void setEnabled(bool enabled) { _enabled.store(enabled, std::memory_order_relaxed); }
    bool enabled() const { return _enabled.load(std::memory_order_relaxed); }

    // --- Channel ---------------------------------------------------------------------------------------
    void envelope(int32_t commandId, Outcome outcome, double seconds);
    void channelOpened() {
        if (enabled()) _channels.fetch_add(1, std::memory_order_relaxed);
    }
    void channelClosed() {
        if (enabled()) _channels.fetch_sub(1, std::memory_order_relaxed);
    }
    int64_t channelsOpen() const { return _channels.load(std::memory_order_relaxed); }
    // Envelopes counted for `commandId` (all outcomes), and its latency histogram; the ids the game uses.
    uint64_t envelopes(int32_t commandId) const;
    const Histogram& latency(int32_t commandId) const { return _latency[slot(commandId)]; }
    static const std::vector<int32_t>& commandIds();

    // --- Store -----------------------------------------------------------------------------------------
    void commit(double seconds) {
        if (enabled()) _commit.observe(seconds);
    }
    // The store's queue depth, asked for when the figures are written.
    void setQueueDepth(std::function<size_t()> depth);
    size_t queueDepth() const;

    // --- Logins, refusals, runs -------------------------------------------------------------------------
    // `outcome`: "registered", "logged_in", "unknown_user", "refused", "banned", "bad_request", "unavailable".
    void login(const std::string& outcome) { add(_logins, outcome); }
    // `reason`: "login_rate", "envelope_rate", "connection_cap", "oversize", "bad_input", "no_login".
    void refusal(const std::string& reason) { add(_refusals, reason); }
    void runStored() {
        if (enabled()) _runsStored.fetch_add(1, std::memory_order_relaxed);
    }
    // The reason's numbers become "N", so that the label takes few values.
    void runRefused(const std::string& reason) { add(_runsRefused, withoutNumbers(reason)); }
    uint64_t runsStored() const { return _runsStored.load(std::memory_order_relaxed); }
    uint64_t runsRefused(const std::string& reason) const;
    static std::string withoutNumbers(const std::string& text);

    // --- Web ---------------------------------------------------------------------------------------------
    void page(const std::string& route, int status, double seconds);
    // `reason`: "no_key", "wrong_key", "rate_limited", "insecure", "forged".
    void consoleRefusal(const std::string& reason) { add(_consoleRefusals, reason); }
    uint64_t consoleRefusals(const std::string& reason) const;
    // The server time of the pages of `route`, when any was answered.
    std::shared_ptr<const Histogram> pageTime(const std::string& route) const;

    // Everything, in the Prometheus text format (version 0.0.4).
    std::string render() const;

private:
    ServerMetrics() = default;
    static size_t slot(int32_t commandId);
    using Series = std::map<std::string, std::unique_ptr<std::atomic<uint64_t>>>;
    void add(Series& series, const std::string& label);

    static constexpr size_t kSlots = 7;
    std::atomic<bool> _enabled{true};
    std::array<std::array<std::atomic<uint64_t>, size_t(Outcome::Count)>, kSlots> _envelopes{};
    std::array<Histogram, kSlots> _latency;
    std::atomic<int64_t> _channels{0};
    Histogram _commit;
    std::atomic<uint64_t> _runsStored{0};

    mutable std::mutex _mutex;
    std::function<size_t()> _queueDepth;
    Series _logins, _refusals, _runsRefused, _consoleRefusals;
    std::map<std::string, std::unique_ptr<std::atomic<uint64_t>>> _pages;
    std::map<std::string, std::shared_ptr<Histogram>> _pageTimes;
};
