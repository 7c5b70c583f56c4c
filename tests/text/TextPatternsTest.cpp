/*
 * Runs each subject string through a std::regex and through the hand-written matcher, writes both
 * results in one textual form and compares the two strings. A match becomes its start, "+", its
 * length and its groups, so a difference in position, extent or grouping shows up as a string
 * mismatch. The subjects are picked edge cases followed by thousands of short random strings. The
 * regex side is the reference, so a changed pattern needs the same change in its matcher.
 */
#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

#include "game/text/Formatter.h"
#include "game/text/TextPatterns.h"

// The hand-written matchers must give exactly what std::regex gives for the same patterns.

namespace {

// The body is one character that is no line break, then one or more characters other than "{",
// taken greedily up to the last "}" that fits. So "#{a}" has no match, its body being one
// character short, while "#{a}b}{c}" matches "#{a}b}" with the body "a}b".
const char* const kReferencePattern = "(@|#)\\{(.[^\\{]+)\\}";

// A group that took no part gives "-" and one that matched nothing gives "<>", so the comparison
// tells the two apart.
std::string describe(const std::string& s, const PatternGroup& g) {
    return g.matched ? "<" + s.substr(g.offset, g.length) + ">" : "-";
}

std::string describe(const std::ssub_match& g) {
    return g.matched ? "<" + g.str() + ">" : "-";
}

// Every match of the format pattern, with the groups the formatter reads.
std::string regexConversions(const std::string& s) {
    static const std::regex pattern(Formatter::MAIN_REGEXP);
    std::string out;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        out += std::to_string(m.position(0)) + "+" + std::to_string(m.length(0));
        // These group numbers pair up, in this order, with the fields listed in handConversions():
        // 2 is the name, 4 the condition, 14 the conversion. Reordering one list means reordering
        // the other.
        for (int g : {2, 4, 6, 8, 9, 11, 13, 14}) out += describe(m[g]);
        out += ";";
    }
    return out;
}

std::string handConversions(const std::string& s) {
    std::string out;
    // One object serves all calls, so a group left over from an earlier match would show up as a
    // difference from the regex.
    ConversionMatch m;
    size_t from = 0;
    while (TextPatterns::findConversion(s, from, m)) {
        out += std::to_string(m.start) + "+" + std::to_string(m.end - m.start);
        for (const PatternGroup* g : {&m.name, &m.condition, &m.position, &m.width, &m.alignment, &m.padding,
                                      &m.precision, &m.conversion})
            out += describe(s, *g);
        out += ";";
        from = m.end;
    }
    return out;
}

std::string regexCondition(const std::string& s) {
    static const std::regex pattern(Formatter::LEXP_REGEXP);
    std::smatch m;
    // The whole string has to match, not a part of it. "no" cannot be mistaken for a match, since
    // a described group starts with "<" or "-".
    if (!std::regex_match(s, m, pattern)) return "no";
    std::string out;
    for (int g : {1, 2, 3, 4, 6, 8}) out += describe(m[g]);
    return out;
}

std::string handCondition(const std::string& s) {
    ConditionMatch m;
    if (!TextPatterns::matchCondition(s, m)) return "no";
    std::string out;
    for (const PatternGroup* g : {&m.negation, &m.name, &m.comparison, &m.operand, &m.thenText, &m.elseText})
        out += describe(s, *g);
    return out;
}

std::string regexReferences(const std::string& s) {
    static const std::regex pattern(kReferencePattern);
    std::string out;
    for (auto it = std::sregex_iterator(s.begin(), s.end(), pattern); it != std::sregex_iterator(); ++it)
        out +=
            std::to_string(it->position(0)) + "+" + std::to_string(it->length(0)) + describe((*it)[2]) + ";";
    return out;
}

// For "x #{a,b,c} y #{d,e,f}" the result is "2+8<a,b,c>;13+8<d,e,f>;". Each search resumes at the
// end of the previous match, as the regex iterator does.
std::string handReferences(const std::string& s) {
    std::string out;
    ReferenceMatch m;
    size_t from = 0;
    while (TextPatterns::findReference(s, from, m)) {
        out += std::to_string(m.start) + "+" + std::to_string(m.end - m.start) + describe(s, m.body) + ";";
        from = m.end;
    }
    return out;
}

// Strings over an alphabet that exercises every part of a pattern.
std::vector<std::string> randomStrings(const std::string& alphabet, int count, int maxLength, unsigned seed) {
    // The standard fixes the output of mt19937 for a given seed, so a failing string comes back on
    // the next run. Lengths run from 0 to maxLength inclusive, which brings in empty strings too.
    std::mt19937 random(seed);
    std::vector<std::string> out;
    for (int i = 0; i < count; ++i) {
        std::string s(random() % (maxLength + 1), ' ');
        for (char& c : s) c = alphabet[random() % alphabet.size()];
        out.push_back(s);
    }
    return out;
}

TEST(TextPatterns, ConversionsMatchTheRegex) {
    std::vector<std::string> subjects = {
        "%s",
        "%%",
        "%5$s",
        "%12$d",
        "%123d",
        "%(name)s",
        "%(na_me1)5.2f",
        "%[a?b:c]s",
        "%[!a>=1?x:y]d",
        "%[a]s",
        "%[ab]s",
        "%5l",
        "%5l:*s",
        "%5:0d",
        "%5:s",
        "%1:.5f",
        "%.2f",
        "%.f",
        "%2$05d",
        "%99R:-x",
        "%(x)[ab]1$2L:_.3f",
        "a % b %",
        "%\n%5:\nd",
        "%5:\rs",
        "100%",
        "%(9)s",
        "%(a)(b)s",
        "%[!1]s",
        "%[]s",
        "x%sy%dz",
        "%\xC3\xA9",
        "%5\xC3\xA9",
        "%[a\n]s",
        "%5$",
        "%$s",
    };
    for (const std::string& s : randomStrings("%()[]!?:$.ab_1l0R9 \n", 4000, 14, 7)) subjects.push_back(s);
    for (const std::string& s : subjects) EXPECT_EQ(handConversions(s), regexConversions(s)) << s;
}

TEST(TextPatterns, ConditionsMatchTheRegex) {
    std::vector<std::string> subjects = {
        "a?b",      "a?b:c",   "!a?b:c",   "a=1?b:c", "a<=1.5?b:c", "a<>x?b", "a<<<1?b", "a?",
        "a?b:",     "a?b:c:d", "a?b:c\nd", "a?b\n:c", "ab.c?x",     "1a?b",   "?b",      "a_b>=c_d?then:else",
        "a==b?x:y", "!?b",     "a b?c",
    };
    for (const std::string& s : randomStrings("!ab_1.<>=?: \n", 4000, 10, 11)) subjects.push_back(s);
    for (const std::string& s : subjects) EXPECT_EQ(handCondition(s), regexCondition(s)) << s;
}

TEST(TextPatterns, ReferencesMatchTheRegex) {
    std::vector<std::string> subjects = {
        "#{a,b,c}",   "@{a,b,c}",   "x #{a,b,c} y #{d,e,f}",
        "#{a,b,c}}",  "#{a,b,c} }", "#{ab}",
        "#{a}",       "#{}",        "#{{a}",
        "#{a{b}",     "#{\na}",     "#{a\n}",
        "#{a}b}{c}",  "##{a,b}",    "#{a,b,c} #{",
        "@{x}#{y,z}",
    };
    for (const std::string& s : randomStrings("#@{}ab,\n ", 4000, 12, 13)) subjects.push_back(s);
    for (const std::string& s : subjects) EXPECT_EQ(handReferences(s), regexReferences(s)) << s;
}

}  // namespace
