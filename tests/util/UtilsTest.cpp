/*
 * Pins down the results of the number, text and time helpers, and the reference counting of V2,
 * mostly with tables of inputs and expected outputs walked by a loop. Most loops stream the input
 * into the failure message, so a failing row can be found. The tables fix edge cases such as empty
 * text, malformed input and INT_MIN as well as ordinary results. Where a result depends on
 * process-wide state, the test sets it up itself: it seeds the drand48 generator or drains the
 * shared autorelease pool.
 */
#include <climits>
#include <cstdarg>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/util/Utils.h"

namespace {

TEST(UtilsNumbers, IntToStr) {
    // INT_MIN is here because its magnitude does not fit an int, so code that negates first and
    // then prints digits would overflow.
    const std::pair<int, const char*> cases[] = {
        {0, "0"}, {42, "42"}, {-7, "-7"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases) EXPECT_EQ(Utils::intToStr(value), text) << value;
}

TEST(UtilsNumbers, StrToIntReadsTheLeadingIntegerOrAnswersMinusOne) {
    // Leading whitespace and one sign are accepted and reading stops at the first character that
    // does not fit, so "0x1A" yields 0. Without any digit the answer is -1, which a caller cannot
    // tell from a real "-1". Values out of range clamp to the int limits.
    const std::pair<const char*, int> cases[] = {
        {"42", 42},
        {"12ab", 12},
        {"abc", -1},
        {"", -1},
        {"  17", 17},
        {" \t\n7", 7},
        {"-5", -5},
        {"+8", 8},
        {"3.9", 3},
        {"-", -1},
        {"0x1A", 0},
        {"007", 7},
        {"99999999999", INT_MAX},
        {"-99999999999", INT_MIN},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(Utils::strToInt(text), value) << '"' << text << '"';
}

TEST(UtilsNumbers, FloatToStrUsesGeneralNotationWithSixDigits) {
    // The six digits are significant digits, not decimals: 123456.7 rounds to "123457", and
    // 1234567 needs seven, so it turns into an exponent. Small values switch between 0.0001 and
    // 0.00001.
    const std::pair<float, const char*> cases[] = {
        {2.5f, "2.5"},       {3.0f, "3"},     {1e7f, "1e+07"},       {0.0001f, "0.0001"},
        {0.00001f, "1e-05"}, {-1.5f, "-1.5"}, {123456.7f, "123457"}, {1234567.0f, "1.23457e+06"},
        {0.0f, "0"},         {0.1f, "0.1"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Utils::floatToStr(value), text) << value;
}

TEST(UtilsNumbers, StrToFloatReadsTheLeadingNumberOrAnswersMinusOne) {
    const std::pair<const char*, float> cases[] = {
        {"2.5", 2.5f},     {"a", -1.0f}, {"", -1.0f}, {" 1e3x", 1000.0f},
        {"-0.25", -0.25f}, {".5", 0.5f}, {"7", 7.0f}, {"-", -1.0f},
    };
    for (const auto& [text, value] : cases)
        EXPECT_FLOAT_EQ(Utils::strToFloat(text), value) << '"' << text << '"';
}

TEST(UtilsNumbers, BoolsAreOneZeroOutAndExactlyTrueIn) {
    EXPECT_EQ(Utils::boolToStr(true), "1");
    EXPECT_EQ(Utils::boolToStr(false), "0");
    // The output of boolToStr does not read back: "1" is false here, as is any spelling other than
    // exact lower-case "true".
    const std::pair<const char*, bool> cases[] = {{"true", true}, {"True", false},  {"1", false},
                                                  {"", false},    {"true ", false}, {"yes", false}};
    for (const auto& [text, value] : cases) EXPECT_EQ(Utils::strToBool(text), value) << '"' << text << '"';
}

TEST(UtilsNumbers, RoundIsHalfAwayFromZeroAtTheGivenDecimals) {
    struct Case {
        float x;
        int digits;
        float expected;
    };
    // The ties 2.5 and 0.125 are exact in binary, so rounding half to even would give 2 and 0.12
    // and fail. A negative digit count acts as zero (1.26 becomes 1), and 12 digits leave the
    // value unchanged.
    const Case cases[] = {
        {2.345f, 2, 2.35f}, {2.5f, 0, 3.0f},       {-2.5f, 0, -3.0f},
        {1.26f, -1, 1.0f},  {0.125f, 2, 0.13f},    {-0.125f, 2, -0.13f},
        {2.4f, 0, 2.0f},    {1.0f / 3, 3, 0.333f}, {123.456f, 12, 123.456f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(Utils::round(c.x, c.digits), c.expected) << c.x << " @" << c.digits;
}

TEST(UtilsText, SplitGivesTheStretchesBetweenSeparators) {
    struct Case {
        const char* text;
        char separator;
        std::vector<std::string> pieces;
    };
    // A separator closes a piece, but the end of the text adds one only if characters follow the
    // last separator. So "a;;b;" gives three pieces, ";" gives one empty piece and "" gives none.
    const Case cases[] = {
        {"a;;b;", ';', {"a", "", "b"}},
        {"", ';', {}},
        {";a", ';', {"", "a"}},
        {"a", ';', {"a"}},
        {";", ';', {""}},
        {";;", ';', {"", ""}},
        {"ZRK,err,need_conn", ',', {"ZRK", "err", "need_conn"}},
        {"a;b", ',', {"a;b"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> out;
        Utils::split(c.text, c.separator, out);
        EXPECT_EQ(out, c.pieces) << '"' << c.text << '"';
    }
}

TEST(UtilsText, SplitAppendsWithoutClearing) {
    std::vector<std::string> out{"kept"};
    Utils::split("x,y", ',', out);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "x", "y"}));
}

TEST(UtilsText, RandomStringsHaveTheCountAndUseAllSixtyTwoCharacters) {
    for (int n : {0, 1, 8, 100}) EXPECT_EQ(Utils::getRandStr(n).size(), static_cast<size_t>(n));
    EXPECT_EQ(Utils::getRandStr(-3), "");

    // A fixed seed makes the coverage check repeatable; 5000 draws give each of the 62 characters
    // about 80 chances.
    srand48(12345);
    const std::string many = Utils::getRandStr(5000);
    const std::set<char> used(many.begin(), many.end());
    std::set<char> expected;
    for (char c = '0'; c <= '9'; ++c) expected.insert(c);
    for (char c = 'A'; c <= 'Z'; ++c) expected.insert(c);
    for (char c = 'a'; c <= 'z'; ++c) expected.insert(c);
    EXPECT_EQ(used, expected);

    // The draws above advanced the generator, so both calls need a fresh seed to start from the
    // same state.
    srand48(777);
    const std::string first = Utils::getRandStr(8);
    srand48(777);
    EXPECT_EQ(Utils::getRandStr(8), first) << "the same seed gives the same string";
}

// Mirrors how a variadic caller hands its arguments on.
std::string formatThroughList(const char* format, ...) {
    // The old content shows that strFormat replaces the output, even when the format is empty.
    std::string out = "stale";
    va_list args;
    va_start(args, format);
    Utils::strFormat(std::string(format), args, out);
    va_end(args);
    return out;
}

TEST(UtilsText, StrFormatSubstitutesIntsFloatsAndTimes) {
    // Just %d, %f and %t are substituted. Other sequences stay as written and consume no argument,
    // so in "%s %d" the 7 goes to %d, and "%%" is not an escape.
    const std::pair<std::string, const char*> cases[] = {
        {Utils::strFormat("%d %d", 3, 4), "3 4"},
        {Utils::strFormat("%s %d", 7), "%s 7"},
        {Utils::strFormat("%f", 2.5), "2.5"},
        {Utils::strFormat("%t", 75.9), "1:15"},
        {Utils::strFormat("a%db%fc%t!", -1, 0.1, 3600.0), "a-1b0.1c1:!"},
        {Utils::strFormat("100%"), "100%"},
        {Utils::strFormat("%%d"), "%%d"},
        {Utils::strFormat("%d%%", 5), "5%%"},
        {Utils::strFormat("%x%d", 9), "%x9"},
        {Utils::strFormat("no arguments"), "no arguments"},
        {Utils::strFormat(""), ""},
        {Utils::strFormat("%d apples, %d pears", 12345, 0), "12345 apples, 0 pears"},
        {formatThroughList("%d:%f", 8, 1e7), "8:1e+07"},
        {formatThroughList(""), ""},
    };
    for (const auto& [actual, expected] : cases) EXPECT_EQ(actual, expected);
}

TEST(UtilsTime, ClockForm) {
    // From an hour up, the smaller units are dropped and nothing is padded: 3660 is "1:1" (hour,
    // minute) and 90000 is "1 1" (day, hour). A zero second unit is left blank.
    const std::pair<int, const char*> cases[] = {
        {90000, "1 1"}, {86400, "1 "},    {3660, "1:1"},         {3600, "1:"},         {75, "1:15"},
        {5, "0:05"},    {0, "0:00"},      {-75, "-1:15"},        {3599, "59:59"},      {180, "3:00"},
        {60, "1:00"},   {-90061, "-1 1"}, {INT_MIN, "-24855 3"}, {INT_MAX, "24855 3"},
    };
    for (const auto& [seconds, text] : cases) EXPECT_EQ(Utils::intToTime(seconds), text) << seconds;
}

TEST(UtilsTime, StopwatchForm) {
    // Minutes appear from 60000 ms on and never roll over into hours, so an hour reads
    // "60:00.000".
    const std::pair<int, const char*> cases[] = {
        {75123, "1:15.123"}, {5007, "05.007"},           {59999, "59.999"},      {0, "00.000"},
        {-5007, "-05.007"},  {60000, "1:00.000"},        {3600000, "60:00.000"}, {-75123, "-1:15.123"},
        {999, "00.999"},     {INT_MIN, "-35791:23.648"},
    };
    for (const auto& [ms, text] : cases) EXPECT_EQ(Utils::intToTimeMs(ms), text) << ms;
}

TEST(UtilsV2, CreateIsAutoreleasedAndSurvivesWhenRetained) {
    Utils::V2* v = Utils::V2::create(1.5f, -2.0f);
    EXPECT_FLOAT_EQ(v->x, 1.5f);
    EXPECT_FLOAT_EQ(v->y, -2.0f);
    EXPECT_TRUE(engine::AutoreleasePool::shared().contains(v));
    // This must come before the drain, which gives up the pool's reference; the count goes from 2
    // to 1 instead of to 0.
    v->retain();
    engine::AutoreleasePool::shared().drain();
    EXPECT_EQ(v->getReferenceCount(), 1u);
    v->release();
}

}  // namespace
