/*
 * Pins down the formatter that the text language relies on, from single conversions to date
 * records and conditions. format() fills a pattern from an ordered list of values, and formatd()
 * adds a dictionary for named values and bracketed conditions. The helpers for padding, assembling
 * and choosing are also called directly, so a failure can be traced to one step. Tests that build
 * dictionaries share a fixture that drains the autorelease pool; the others need no setup.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "game/text/Formatter.h"

namespace {

struct FormatCase {
    const char* format;
    std::vector<TextValue> values;
    const char* expected;
};

// Plain conversions take the values in turn, while an index counts from zero and leaves that turn
// alone: "%1$s%0$s%s" with a, b gives "baa". "%%" and an unknown letter still use up a value, but
// "%(name)" and "%[...]" do not. Missing values read as empty text or zero. Numbers are read from
// the front of the text and held to 32 bits, so 99999999999 becomes 2147483647. A width of three
// digits is no conversion and stays as written.
TEST(Formatter, FillsConversions) {
    const FormatCase cases[] = {
        {"", {"a"}, ""},
        {"no conversions", {"a"}, "no conversions"},
        {"%s and %s", {"a", "b"}, "a and b"},
        {"%s%s%s", {"a", "b"}, "ab"},
        {"%1$s%0$s%s", {"a", "b"}, "baa"},
        {"%5$s|%s", {"a"}, "|a"},
        {"%5d", {"42"}, "   42"},
        {"%5l:*d", {"42"}, "42***"},
        {"%5L:*d", {"42"}, "42***"},
        {"%5R:*d", {"42"}, "***42"},
        {"%5:0d", {"42"}, "00042"},
        {"%2d", {"12345"}, "12345"},
        {"%.2f", {"3.14159"}, "3.14"},
        {"%f", {"2"}, "2.000000"},
        {"%.0f", {"2.5"}, "2"},
        {"%8.3f", {"-1.5"}, "  -1.500"},
        {"%f", {"true"}, "1.000000"},
        {"%d", {"7.9"}, "7"},
        {"%d", {"-12abc"}, "-12"},
        {"%d", {"abc"}, "0"},
        {"%d", {"99999999999"}, "2147483647"},
        {"%x", {"255"}, "0xff"},
        {"%o", {"8"}, "010"},
        {"%x", {"-1"}, "0xffffffff"},
        {"%%, %s", {"a", "b"}, "%, b"},
        {"a%nb", {}, "a\nb"},
        {"%s", {}, ""},
        {"%f", {}, "0.000000"},
        {"%d", {}, "0"},
        {"%q|%s", {"a", "b"}, "|b"},
        {"100% sure", {"a"}, "100% sure"},
        {"50%", {}, "50%"},
        {"%(name)d|%s", {"a"}, "0|a"},
        {"%[on?yes:no]s|%s", {"a"}, "no|a"},
        {"%[plain]s", {}, "plain"},
        {"%123d", {"5"}, "%123d"},
        {"%5l", {"x"}, "     "},
        {"%.999999999f",
         {"1"},
         "1."
         "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0"},
        {"%s\xD0\xB7", {"\xD0\xB2"}, "\xD0\xB2\xD0\xB7"},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(Formatter::format(c.format, c.values), c.expected) << c.format;
}

// An empty pad means a space, and any alignment other than left pads in front. The pad is repeated
// once per missing character, whatever its length: "42" to width 5 lacks three, so "ab" is added
// three times and the result is eight characters long. Longer text is never cut.
TEST(Formatter, PadsWithAnyStringAndAlignment) {
    EXPECT_EQ(Formatter::padString("42", 5, "", ""), "   42");
    EXPECT_EQ(Formatter::padString("42", 5, "ab", "L"), "42ababab");
    EXPECT_EQ(Formatter::padString("42", 5, "-", "x"), "---42");
    EXPECT_EQ(Formatter::padString("12345", 3, "-", "l"), "12345");
}

TEST(Formatter, BuildsTheStringFromUnits) {
    // Each unit replaces the half-open range from its first to its second number: 1 to 3 covers
    // "%s" and 5 to 7 covers "%d". Text between the ranges is copied, and an empty replacement
    // just removes its range.
    const std::vector<Formatter::SubUnit> units = {{1, 3, "%s", "X"}, {5, 7, "%d", ""}};
    EXPECT_EQ(Formatter::buildString("a%sbc%dd", units), "aXbcd");
    EXPECT_EQ(Formatter::buildString("abc", {}), "abc");
}

class FormatterDictionary : public ::testing::Test {
protected:
    void TearDown() override { engine::AutoreleasePool::shared().drain(); }

    static engine::Dictionary* record(std::initializer_list<std::pair<const char*, const char*>> entries) {
        auto* dictionary = engine::Dictionary::create();
        // The pair holds key then value, but setObject takes the object first and the key second.
        for (const auto& entry : entries)
            dictionary->setObject(engine::String::create(entry.second), entry.first);
        return dictionary;
    }
};

TEST_F(FormatterDictionary, NamedValuesComeFromTheDictionary) {
    engine::Dictionary* values = record({{"gold", "150"}, {"name", "Ann"}});
    // The width applies to the named value, and the plain %s still gets the first entry of the
    // list because named conversions take none from it.
    EXPECT_EQ(Formatter::formatd(values, "%(name)s has %(gold)5d, %s", {"x"}), "Ann has   150, x");
    EXPECT_EQ(Formatter::formatd(values, "%(missing)s|%s", {"x"}), "|x");
}

struct DateCase {
    const char* format;
    const char* expected;
};

TEST_F(FormatterDictionary, DateConversionsReadTheRecord) {
    // The month counts from zero, so "11" prints as 12. The index 0$ in the cases lets several
    // conversions read this one record.
    const TextValue date = TextValue::fromObject(record({{"date", "9"},
                                                         {"fullYear", "2026"},
                                                         {"month", "11"},
                                                         {"hours", "17"},
                                                         {"minutes", "05"},
                                                         {"seconds", "30"}}));
    const DateCase cases[] = {
        {"%0$D.%0$m.%0$Y", "9.12.2026"},
        {"%y", "26"},
        {"%0$H:%0$M:%0$S", "17:05:30"},
        {"%I", "5"},
        {"%p", "17 p.m"},
        {"%0$2:0D/%0$2:0m", "09/12"},
        {"%c", "2026-12-09 17:05:30"},
        // Every conversion takes a value of its own: the second finds none.
        {"%D.%m", "9.0"},
    };
    for (const DateCase& c : cases) EXPECT_EQ(Formatter::format(c.format, {date}), c.expected) << c.format;

    struct HourCase {
        const char* hours;
        const char* twelve;
        const char* ampm;
    };
    // These hours are the edges of the 12-hour clock: 0 and 12 both show as 12, and 23 shows as
    // 11. %p keeps the 24-hour number in front of its suffix.
    for (const HourCase& h : {HourCase{"0", "12", "0 a.m"}, HourCase{"11", "11", "11 a.m"},
                              HourCase{"12", "12", "12 p.m"}, HourCase{"23", "11", "23 p.m"}}) {
        const TextValue at = TextValue::fromObject(record({{"hours", h.hours}}));
        EXPECT_EQ(Formatter::format("%I", {at}), h.twelve) << h.hours;
        EXPECT_EQ(Formatter::format("%p", {at}), h.ampm) << h.hours;
    }
    // A short year, a missing entry and a value that is not a record all read as empty entries.
    const TextValue sparse = TextValue::fromObject(record({{"fullYear", "26"}}));
    // The month differs from the other fields: when missing it prints 0, not nothing.
    EXPECT_EQ(Formatter::format("[%0$y][%0$D][%0$I][%0$m]", {sparse}), "[][][][0]");
    // With no hour to read, %p still prints its suffix, with nothing before the space.
    EXPECT_EQ(Formatter::format("[%0$D][%0$Y][%0$c][%0$p]", {"2026"}), "[][][][ a.m]");
}

struct ConditionCase {
    const char* condition;
    const char* expected;
};

// Zero, empty text and a missing entry count as false. "!" negates the whole comparison, so
// "!count=5" is false when count is 5. Without a ":" the false branch is empty, and without a "?"
// the text comes back unchanged.
TEST_F(FormatterDictionary, BracketedConditionsChooseATextByTheEntry) {
    engine::Dictionary* values = record({{"count", "5"}, {"name", "Ann"}, {"off", "0"}, {"empty", ""}});
    const ConditionCase cases[] = {
        {"count?some:none", "some"},    {"off?some:none", "none"},        {"empty?some:none", "none"},
        {"missing?some:none", "none"},  {"!missing?some:none", "some"},   {"count>3?big:small", "big"},
        {"count<3?big:small", "small"}, {"count>=5?ge:lt", "ge"},         {"count<=4.5?le:gt", "gt"},
        {"name=Ann?hi:who", "hi"},      {"name==Bob?hi:who", "who"},      {"name<>Bob?not:is", "not"},
        {"!count=5?x:y", "y"},          {"count?only", "only"},           {"off?only", ""},
        {"count>>1?x:y", "y"},          {"no condition", "no condition"},
    };
    for (const ConditionCase& c : cases)
        EXPECT_EQ(Formatter::execLexp(c.condition, values).str(), c.expected) << c.condition;
    EXPECT_EQ(Formatter::formatd(values, "%[count>1?many:one]s stars", {}), "many stars");
}

}  // namespace
