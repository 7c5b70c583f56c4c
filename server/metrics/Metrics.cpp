/*
 * Keeps running counts and timings of server activity in memory and writes them out as Prometheus
 * text. Events arrive through envelope(), page() and add(), which do nothing while enabled() is
 * false. Envelope counts and latencies sit in fixed arrays of atomics and are updated without a
 * lock, while series keyed by a label or route live in maps guarded by _mutex. render() reads the
 * fixed part first, then takes _mutex for the maps, so a page is not one consistent snapshot of
 * all its numbers.
 */
#include "server/metrics/Metrics.h"

#include <cmath>
#include <cstdio>

namespace {

// Indexed by the Outcome value in render(), so the order must follow the enum and each value below
// Outcome::Count needs a name here.
const char* const kOutcomeNames[] = {"answered", "rejected", "dropped", "failed"};

// A label value as the text format writes it: backslash, quote and line feed escaped.
std::string labelValue(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// The text format spells infinities "+Inf" and "-Inf", which printf would not produce.
std::string number(double value) {
    if (std::isinf(value)) return value > 0 ? "+Inf" : "-Inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

// The help text goes out unescaped, so it must hold no line feed or backslash.
void header(std::string& out, const char* name, const char* type, const char* help) {
    out += "# HELP ";
    out += name;
    out += ' ';
    out += help;
    out += "\n# TYPE ";
    out += name;
    out += ' ';
    out += type;
    out += '\n';
}

// One histogram's samples; `labels` is empty or "key=\"value\"".
void histogramSamples(std::string& out, const std::string& name, const std::string& labels,
                      const ServerMetrics::Histogram& histogram) {
    const auto counts = histogram.counts();
    uint64_t cumulative = 0;
    // The comma is there only when another label precedes "le".
    const std::string prefix = labels.empty() ? "" : labels + ",";
    for (size_t i = 0; i < counts.size(); ++i) {
        // Buckets are stored separately but exposed as running totals: counts of 3, 2 and 1 are
        // written as 3, 5 and 6.
        cumulative += counts[i];
        const std::string bound =
            i < ServerMetrics::kBuckets.size() ? number(ServerMetrics::kBuckets[i]) : std::string("+Inf");
        out += name + "_bucket{" + prefix + "le=\"" + bound + "\"} " + std::to_string(cumulative) + "\n";
    }
    const std::string braces = labels.empty() ? "" : "{" + labels + "}";
    out += name + "_sum" + braces + " " + number(histogram.sum()) + "\n";
    // Taken from the same copy of the buckets, so the count equals the "+Inf" bucket even if
    // observations arrive meanwhile. The sum is read separately and may already include them.
    out += name + "_count" + braces + " " + std::to_string(cumulative) + "\n";
}

}  // namespace

void ServerMetrics::Histogram::observe(double seconds) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative times.
    if (!(seconds >= 0.0)) seconds = 0.0;
    size_t bucket = 0;
    while (bucket < kBuckets.size() && seconds > kBuckets[bucket]) ++bucket;
    // The search stops at the first bound not below the value, so a time equal to a bound counts
    // in that bucket, as "le" requires. A time above all bounds lands in the extra last bucket.
    _counts[bucket].fetch_add(1, std::memory_order_relaxed);
    _sumNanos.fetch_add(static_cast<uint64_t>(seconds * 1e9), std::memory_order_relaxed);
}

std::array<uint64_t, ServerMetrics::kBuckets.size() + 1> ServerMetrics::Histogram::counts() const {
    std::array<uint64_t, kBuckets.size() + 1> out{};
    for (size_t i = 0; i < out.size(); ++i) out[i] = _counts[i].load(std::memory_order_relaxed);
    return out;
}

uint64_t ServerMetrics::Histogram::count() const {
    uint64_t total = 0;
    for (const auto& count : _counts) total += count.load(std::memory_order_relaxed);
    return total;
}

// Returns the upper bound of the bucket holding the wanted observation, not an interpolated value.
// With 10 observations and q = 0.95, wanted is ceil(9.5) = 10, so the bucket where the running
// total reaches 10 decides. No observations give 0, and the last bucket gives infinity.
double ServerMetrics::Histogram::quantile(const std::array<uint64_t, kBuckets.size() + 1>& counts, double q) {
    uint64_t total = 0;
    for (uint64_t count : counts) total += count;
    if (total == 0) return 0.0;
    const double wanted = std::ceil(q * double(total));
    uint64_t seen = 0;
    for (size_t i = 0; i < counts.size(); ++i) {
        seen += counts[i];
        if (double(seen) >= wanted) return i < kBuckets.size() ? kBuckets[i] : INFINITY;
    }
    return INFINITY;
}

// Replaces each number, with its minus sign and decimals, by one N, so that texts differing only
// in their numbers become one label: "took -12.5s" becomes "took Ns".
std::string ServerMetrics::withoutNumbers(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        const bool signed_ = text[i] == '-' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
        if (!digit && !signed_) {
            out += text[i];
            continue;
        }
        out += 'N';
        ++i;
        // A point belongs to the number only when a digit follows, so the full stop in "over 5."
        // is kept.
        while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') ||
                                   (text[i] == '.' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9')))
            ++i;
        // The inner loop stops on the first character after the number; stepping back lets the for
        // loop's increment land on it.
        --i;
    }
    return out;
}

ServerMetrics& ServerMetrics::instance() {
    static ServerMetrics metrics;
    return metrics;
}

const std::vector<int32_t>& ServerMetrics::commandIds() {
    static const std::vector<int32_t> ids = {1000, 1101, 1102, 1103, 1280, 1281};
    return ids;
}

// The slots must follow the order of commandIds(), since render() turns a slot back into an id by
// indexing that list. Slot 6 lies past its end and is shown as "other".
size_t ServerMetrics::slot(int32_t commandId) {
    switch (commandId) {
        case 1000: return 0;
        case 1101: return 1;
        case 1102: return 2;
        case 1103: return 3;
        case 1280: return 4;
        case 1281: return 5;
        default: return 6;
    }
}

void ServerMetrics::envelope(int32_t commandId, Outcome outcome, double seconds) {
    if (!enabled()) return;
    const size_t at = slot(commandId);
    _envelopes[at][size_t(outcome)].fetch_add(1, std::memory_order_relaxed);
    _latency[at].observe(seconds);
}

// All unlisted ids share one slot, so asking for any of them returns their joint total.
uint64_t ServerMetrics::envelopes(int32_t commandId) const {
    uint64_t total = 0;
    for (const auto& count : _envelopes[slot(commandId)]) total += count.load(std::memory_order_relaxed);
    return total;
}

void ServerMetrics::setQueueDepth(std::function<size_t()> depth) {
    std::lock_guard<std::mutex> lock(_mutex);
    _queueDepth = std::move(depth);
}

// The function runs with _mutex held, so it must not call anything here that locks it again.
size_t ServerMetrics::queueDepth() const {
    std::lock_guard<std::mutex> lock(_mutex);
    return _queueDepth ? _queueDepth() : 0;
}

void ServerMetrics::add(Series& series, const std::string& label) {
    if (!enabled()) return;
    std::lock_guard<std::mutex> lock(_mutex);
    auto& count = series[label];
    // A label seen for the first time gets a null pointer from the map, so its counter is created
    // here.
    if (!count) count = std::make_unique<std::atomic<uint64_t>>(0);
    count->fetch_add(1, std::memory_order_relaxed);
}

void ServerMetrics::page(const std::string& route, int status, double seconds) {
    if (!enabled()) return;
    std::shared_ptr<Histogram> histogram;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        // Route and status share one key, such as "/login\n404", which render() splits at the
        // first line feed; a route must therefore contain none.
        auto& count = _pages[route + "\n" + std::to_string(status)];
        if (!count) count = std::make_unique<std::atomic<uint64_t>>(0);
        count->fetch_add(1, std::memory_order_relaxed);
        auto& kept = _pageTimes[route];
        if (!kept) kept = std::make_shared<Histogram>();
        // The shared pointer keeps the histogram alive, so the time can be recorded after the lock
        // is released.
        histogram = kept;
    }
    histogram->observe(seconds);
}

uint64_t ServerMetrics::runsRefused(const std::string& reason) const {
    std::lock_guard<std::mutex> lock(_mutex);
    // The reason is reduced before the lookup, so reasons that differ only in their numbers read
    // the same count.
    auto found = _runsRefused.find(withoutNumbers(reason));
    return found == _runsRefused.end() ? 0 : found->second->load(std::memory_order_relaxed);
}

uint64_t ServerMetrics::consoleRefusals(const std::string& reason) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _consoleRefusals.find(reason);
    return found == _consoleRefusals.end() ? 0 : found->second->load(std::memory_order_relaxed);
}

// Null for a route without recorded requests; otherwise the live histogram, which goes on counting
// after the return.
std::shared_ptr<const ServerMetrics::Histogram> ServerMetrics::pageTime(const std::string& route) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto found = _pageTimes.find(route);
    return found == _pageTimes.end() ? nullptr : found->second;
}

std::string ServerMetrics::render() const {
    std::string out;
    out.reserve(16 * 1024);
    header(out, "pendula_envelopes_total", "counter", "Channel envelopes by command id and outcome.");
    const auto& ids = commandIds();
    auto idOf = [&ids](size_t at) { return at < ids.size() ? std::to_string(ids[at]) : std::string("other"); };
    for (size_t at = 0; at < kSlots; ++at) {
        for (size_t o = 0; o < size_t(Outcome::Count); ++o) {
            out += "pendula_envelopes_total{command=\"" + idOf(at) + "\",outcome=\"" + kOutcomeNames[o] +
                   "\"} " + std::to_string(_envelopes[at][o].load(std::memory_order_relaxed)) + "\n";
        }
    }
    header(out, "pendula_envelope_seconds", "histogram",
           "Time from an envelope's arrival to its answer leaving, by command id.");
    for (size_t at = 0; at < kSlots; ++at)
        histogramSamples(out, "pendula_envelope_seconds", "command=\"" + idOf(at) + "\"", _latency[at]);
    header(out, "pendula_channels_open", "gauge", "Open command channels.");
    out += "pendula_channels_open " + std::to_string(channelsOpen()) + "\n";
    header(out, "pendula_store_queue_depth", "gauge", "Requests waiting for a store thread.");
    out += "pendula_store_queue_depth " + std::to_string(queueDepth()) + "\n";
    header(out, "pendula_store_commit_seconds", "histogram", "Time of one store transaction's commit.");
    histogramSamples(out, "pendula_store_commit_seconds", "", _commit);
    header(out, "pendula_runs_stored_total", "counter", "Runs checked and stored.");
    out += "pendula_runs_stored_total " + std::to_string(_runsStored.load(std::memory_order_relaxed)) + "\n";

    // Locked only from here on, because queueDepth() above takes the same non-recursive mutex and
    // would deadlock.
    std::lock_guard<std::mutex> lock(_mutex);
    auto series = [&out](const char* name, const char* label, const Series& values) {
        for (const auto& [value, count] : values) {
            out += std::string(name) + "{" + label + "=\"" + labelValue(value) + "\"} " +
                   std::to_string(count->load(std::memory_order_relaxed)) + "\n";
        }
    };
    header(out, "pendula_runs_refused_total", "counter", "Runs refused, by reason.");
    series("pendula_runs_refused_total", "reason", _runsRefused);
    header(out, "pendula_logins_total", "counter", "Registrations and logins, by outcome.");
    series("pendula_logins_total", "outcome", _logins);
    header(out, "pendula_refusals_total", "counter", "Requests refused by the caps, by reason.");
    series("pendula_refusals_total", "reason", _refusals);
    header(out, "pendula_console_refusals_total", "counter", "Operator console requests refused, by reason.");
    series("pendula_console_refusals_total", "reason", _consoleRefusals);
    header(out, "pendula_http_requests_total", "counter", "Web requests by route and status.");
    for (const auto& [key, count] : _pages) {
        const size_t cut = key.find('\n');
        out += "pendula_http_requests_total{route=\"" + labelValue(key.substr(0, cut)) + "\",status=\"" +
               key.substr(cut + 1) + "\"} " + std::to_string(count->load(std::memory_order_relaxed)) + "\n";
    }
    header(out, "pendula_http_request_seconds", "histogram", "Server time of web requests, by route.");
    for (const auto& [route, histogram] : _pageTimes)
        histogramSamples(out, "pendula_http_request_seconds", "route=\"" + labelValue(route) + "\"", *histogram);
    return out;
}
