// The metrics registry's figures and text format, and the HTTP text the web room reads.
#include <gtest/gtest.h>

#include <cmath>

#include "server/web/HttpText.h"
#include "server/metrics/Metrics.h"

namespace {

// Feeds known observations and request texts to the metrics and HTTP helpers and compares the
// results with figures worked out by hand. The histogram tests use counts of their own, while the
// text format test records into the shared registry and parses what it renders. The remaining
// tests call functions that turn one text into another.
TEST(Metrics, QuantilesAreTheUpperBoundOfTheBucketHoldingThem) {
    std::array<uint64_t, ServerMetrics::kBuckets.size() + 1> counts{};
    EXPECT_EQ(ServerMetrics::Histogram::quantile(counts, 0.99), 0.0);
    counts[2] = 98;  // <= 0.5 ms
    counts[6] = 1;   // <= 10 ms
    counts[counts.size() - 1] = 1;  // over the largest bound
    // Counting up from the smallest bucket, the 50th of the 100 observations is among the 98 of
    // bucket 2, the 99th is the single one of bucket 6, and the 100th is past the last bound, so
    // its quantile is infinite.
    EXPECT_DOUBLE_EQ(ServerMetrics::Histogram::quantile(counts, 0.5), 0.0005);
    EXPECT_DOUBLE_EQ(ServerMetrics::Histogram::quantile(counts, 0.99), 0.01);
    EXPECT_TRUE(std::isinf(ServerMetrics::Histogram::quantile(counts, 1.0)));
}

TEST(Metrics, HistogramsCountEachObservationInOneBucketAndKeepTheSum) {
    ServerMetrics::Histogram histogram;
    for (double seconds : {0.0, 0.0001, 0.00011, 0.002, 3.0, -1.0}) histogram.observe(seconds);
    const auto counts = histogram.counts();
    EXPECT_EQ(counts[0], 3u);  // 0, exactly the first bound, and a negative time read as 0
    EXPECT_EQ(counts[1], 1u);
    EXPECT_EQ(counts[4], 1u);
    EXPECT_EQ(counts.back(), 1u);
    EXPECT_EQ(histogram.count(), 6u);
    // 0.0001 + 0.00011 + 0.002 + 3 = 3.00221: the negative time adds nothing, where its raw value
    // would leave 2.00221.
    EXPECT_NEAR(histogram.sum(), 3.00221, 1e-6);
}

TEST(Metrics, TheTextFormatHasCumulativeBucketsAndEscapedLabels) {
    ServerMetrics& metrics = ServerMetrics::instance();
    metrics.envelope(1102, ServerMetrics::Outcome::Answered, 0.003);
    metrics.runRefused("a \"quoted\" reason\\");
    const std::string text = metrics.render();
    EXPECT_NE(text.find("# TYPE pendula_envelope_seconds histogram\n"), std::string::npos);
    EXPECT_NE(text.find("pendula_runs_refused_total{reason=\"a \\\"quoted\\\" reason\\\\\"} 1\n"),
              std::string::npos);
    // The buckets of 1102 rise to the count.
    const std::string prefix = "pendula_envelope_seconds_bucket{command=\"1102\",le=\"";
    uint64_t last = 0;
    size_t at = 0;
    int buckets = 0;
    while ((at = text.find(prefix, at)) != std::string::npos) {
        const size_t space = text.find(' ', at);
        const uint64_t value = std::stoull(text.substr(space + 1));
        EXPECT_GE(value, last);
        last = value;
        ++buckets;
        // Moves past this match; searching from its start again would find the same bucket
        // forever.
        at = space;
    }
    EXPECT_EQ(buckets, int(ServerMetrics::kBuckets.size() + 1));
    // The last bucket also takes in what exceeds the largest bound, so it must equal the total.
    EXPECT_NE(text.find("pendula_envelope_seconds_count{command=\"1102\"} " + std::to_string(last) + "\n"),
              std::string::npos);
    EXPECT_EQ(text.back(), '\n');
}

TEST(Metrics, RefusalReasonsKeepTheirWordsWithoutTheirNumbers) {
    EXPECT_EQ(ServerMetrics::withoutNumbers("a star grabbed 1.25 m out of its reach at 12.500 s"),
              "a star grabbed N m out of its reach at N s");
    // The minus sign goes with its number, a dot with no digit after it stays, and digits joined
    // to a letter are replaced too.
    EXPECT_EQ(ServerMetrics::withoutNumbers("x -3 and 4. and v2"), "x N and N. and vN");
    EXPECT_EQ(ServerMetrics::withoutNumbers("too many stateStamps"), "too many stateStamps");
}

TEST(HttpText, QueryValuesAndCookiesAreFoundAndDecoded) {
    struct Case {
        const char* query;
        const char* key;
        const char* value;
    };
    // Broken percent escapes stay as written, a key matches only as a whole name, and a missing
    // key reads the same as one without a value.
    const Case cases[] = {
        {"page=2", "page", "2"},
        {"a=1&page=3&b", "page", "3"},
        {"q=J%C3%BCrgen+K", "q", "J\xC3\xBCrgen K"},
        {"q=100%", "q", "100%"},
        {"q=%zz%4", "q", "%zz%4"},
        {"pages=4", "page", ""},
        {"", "page", ""},
        {"page", "page", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(HttpText::queryValue(c.query, c.key), c.value) << c.query;
    EXPECT_EQ(HttpText::cookieValue("a=1; pendula_console=abc; b=2", "pendula_console"), "abc");
    EXPECT_EQ(HttpText::cookieValue("xpendula_console=abc", "pendula_console"), "");
    EXPECT_EQ(HttpText::cookieValue("", "pendula_console"), "");
}

}  // namespace
