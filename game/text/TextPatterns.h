#pragma once

#include <cstddef>
#include <string>

// One capture group of a match: where it lies in the subject, or `matched` false when it took no part.
struct PatternGroup {
    size_t offset = 0;
    size_t length = 0;
    bool matched = false;

    // The group's characters in `subject`; empty when it did not match.
    std::string str(const std::string& subject) const {
        return matched ? subject.substr(offset, length) : std::string();
    }
};

// A conversion found by `TextPatterns::findConversion` (group numbers of
// Formatter::MAIN_REGEXP).
struct ConversionMatch {
    size_t start = 0;         // index of the "%"
    size_t end = 0;           // index just after the conversion letter
    PatternGroup name;        // 2: "(" name ")"
    PatternGroup condition;   // 4: "[" condition "]"
    PatternGroup position;    // 6: digits before "$"
    PatternGroup width;       // 8
    PatternGroup alignment;   // 9: l, L, r or R
    PatternGroup padding;     // 11: the character after ":"
    PatternGroup precision;   // 13: digits after "."
    PatternGroup conversion;  // 14
};

// A bracketed condition matched whole by `TextPatterns::matchCondition` (groups of Formatter::LEXP_REGEXP).
struct ConditionMatch {
    PatternGroup negation;    // 1: "!"
    PatternGroup name;        // 2
    PatternGroup comparison;  // 3: one or two of "<", ">", "="
    PatternGroup operand;     // 4
    PatternGroup thenText;    // 6
    PatternGroup elseText;    // 8
};

// A text reference found by `TextPatterns::findReference` (the pattern "(@|#)\{(.[^\{]+)\}").
struct ReferenceMatch {
    size_t start = 0;
    size_t end = 0;
    char sign = 0;      // group 1: '@' or '#'
    PatternGroup body;  // group 2
};

// Hand-written matchers for the text language's three regular expressions. Each gives exactly the matches
// that std::regex (ECMAScript grammar) gives for its pattern, in linear time and without allocating; the
// tests and the fuzzer compare them with std::regex. Any thread.
class TextPatterns {
public:
    // The first match of Formatter::MAIN_REGEXP that starts at or after `from`.
    static bool findConversion(const std::string& text, size_t from, ConversionMatch& match);
    // Matches the whole of `text` against Formatter::LEXP_REGEXP.
    static bool matchCondition(const std::string& text, ConditionMatch& match);
    // The first text reference that starts at or after `from`.
    static bool findReference(const std::string& text, size_t from, ReferenceMatch& match);
};
