#include "game/text/TextPatterns.h"

#include <cstring>

// The patterns are small enough that ECMAScript's backtracking order can be followed by hand. Where an
// optional part could be skipped, the text after it can never match the rest of the pattern (the next
// byte is one that no later part accepts), so most choices are forced; the one real choice, the
// alignment letter and the padding of the width part, is tried in the regex's own order.

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isWordChar(char c) {
    return isLetter(c) || isDigit(c) || c == '_';
}

// ECMAScript "." does not match line terminators.
bool isAnyChar(char c) {
    return c != '\n' && c != '\r';
}

PatternGroup group(size_t offset, size_t length) {
    PatternGroup g;
    g.offset = offset;
    g.length = length;
    g.matched = true;
    return g;
}

// The first "]" at or after a position, remembered across the conversions of one search so that a text
// full of "%[" without "]" is not scanned again for each of them.
struct CloseCache {
    size_t from = 0;
    size_t at = std::string::npos;
    bool valid = false;

    size_t find(const std::string& s, size_t body) {
        if (!valid || body < from || (at != std::string::npos && body > at)) {
            const void* hit = std::memchr(s.data() + body, ']', s.size() - body);
            at = hit ? static_cast<size_t>(static_cast<const char*>(hit) - s.data()) : std::string::npos;
            from = body;
            valid = true;
        }
        return at;
    }
};

// The conversion after "%" at `i`; fills `m` and returns true on a match.
bool matchConversionAt(const std::string& s, size_t i, ConversionMatch& m, CloseCache& closes) {
    const size_t n = s.size();
    auto at = [&](size_t k) { return k < n ? s[k] : '\0'; };
    m = ConversionMatch();

    // (\(([a-zA-Z]+[_\w]*)\))?
    if (at(i) == '(' && isLetter(at(i + 1))) {
        size_t k = i + 2;
        while (isWordChar(at(k))) ++k;
        if (at(k) == ')') {
            m.name = group(i + 1, k - i - 1);
            i = k + 1;
        }
    }
    // (\[(!?[a-zA-Z]+[_\w]*[^\]]+)\])?
    if (at(i) == '[') {
        const size_t body = i + 1;
        const size_t stop = closes.find(s, body);
        if (stop != std::string::npos) {
            const size_t letter = at(body) == '!' ? body + 1 : body;
            if (letter < stop && isLetter(s[letter]) && stop - letter >= 2) {
                m.condition = group(body, stop - body);
                i = stop + 1;
            }
        }
    }
    // ((\d{1,2})\$)?
    if (isDigit(at(i))) {
        if (isDigit(at(i + 1)) && at(i + 2) == '$') {
            m.position = group(i, 2);
            i += 3;
        } else if (at(i + 1) == '$') {
            m.position = group(i, 1);
            i += 2;
        }
    }
    // ((\d{1,2})([lLrR])?(\:(.))?)?(\.(\d+))?([a-zA-Z%])
    auto tail = [&](size_t k) -> bool {
        if (at(k) == '.' && isDigit(at(k + 1))) {
            size_t d = k + 1;
            while (isDigit(at(d))) ++d;
            m.precision = group(k + 1, d - k - 1);
            k = d;
        } else {
            m.precision = PatternGroup();
        }
        const char c = at(k);
        if (k < n && (isLetter(c) || c == '%')) {
            m.conversion = group(k, 1);
            m.end = k + 1;
            return true;
        }
        return false;
    };
    if (!isDigit(at(i))) return tail(i);
    const size_t widthLength = isDigit(at(i + 1)) ? 2 : 1;
    m.width = group(i, widthLength);
    const size_t afterWidth = i + widthLength;
    const char a = at(afterWidth);
    const bool hasAlignment = a == 'l' || a == 'L' || a == 'r' || a == 'R';
    for (int withAlignment = hasAlignment ? 1 : 0; withAlignment >= 0; --withAlignment) {
        const size_t k = afterWidth + withAlignment;
        m.alignment = withAlignment ? group(afterWidth, 1) : PatternGroup();
        if (at(k) == ':' && k + 1 < n && isAnyChar(s[k + 1])) {
            m.padding = group(k + 1, 1);
            if (tail(k + 2)) return true;
        }
        m.padding = PatternGroup();
        if (tail(k)) return true;
    }
    return false;
}

}  // namespace

bool TextPatterns::findConversion(const std::string& text, size_t from, ConversionMatch& match) {
    const size_t n = text.size();
    CloseCache closes;
    while (from < n) {
        const char* hit = static_cast<const char*>(std::memchr(text.data() + from, '%', n - from));
        if (!hit) return false;
        const size_t start = static_cast<size_t>(hit - text.data());
        if (matchConversionAt(text, start + 1, match, closes)) {
            match.start = start;
            return true;
        }
        from = start + 1;
    }
    return false;
}

bool TextPatterns::matchCondition(const std::string& s, ConditionMatch& m) {
    const size_t n = s.size();
    auto at = [&](size_t k) { return k < n ? s[k] : '\0'; };
    m = ConditionMatch();
    size_t i = 0;
    // (!)?
    if (at(i) == '!') {
        m.negation = group(0, 1);
        ++i;
    }
    // ([a-zA-Z]+[_\w]*)
    if (!isLetter(at(i))) return false;
    size_t k = i + 1;
    while (isWordChar(at(k))) ++k;
    m.name = group(i, k - i);
    i = k;
    // ([<>=]{1,2})?
    auto isComparison = [](char c) { return c == '<' || c == '>' || c == '='; };
    if (isComparison(at(i))) {
        const size_t length = isComparison(at(i + 1)) ? 2 : 1;
        m.comparison = group(i, length);
        i += length;
    }
    // ([\w\.]+)?
    k = i;
    while (isWordChar(at(k)) || at(k) == '.') ++k;
    if (k > i) m.operand = group(i, k - i);
    i = k;
    // (\?([^:]+))
    if (at(i) != '?' || i >= n) return false;
    ++i;
    k = i;
    while (k < n && s[k] != ':') ++k;
    if (k == i) return false;
    m.thenText = group(i, k - i);
    if (k == n) return true;
    // (:(.+))? up to the end of the text
    const size_t rest = k + 1;
    if (rest >= n) return false;
    for (size_t j = rest; j < n; ++j)
        if (!isAnyChar(s[j])) return false;
    m.elseText = group(rest, n - rest);
    return true;
}

bool TextPatterns::findReference(const std::string& s, size_t from, ReferenceMatch& m) {
    const size_t n = s.size();
    for (size_t p = from; p + 4 < n + 1 && p + 1 < n; ++p) {
        const char sign = s[p];
        if ((sign != '#' && sign != '@') || s[p + 1] != '{') continue;
        if (p + 2 >= n || !isAnyChar(s[p + 2])) continue;
        // [^\{]+ runs greedily to the next "{" (or the end), then gives back to the last "}" that leaves it
        // at least one character.
        const char* open =
            p + 3 < n ? static_cast<const char*>(std::memchr(s.data() + p + 3, '{', n - p - 3)) : nullptr;
        const size_t limit = open ? static_cast<size_t>(open - s.data()) : n;
        size_t close = limit;
        while (close > p + 4) {
            --close;
            if (s[close] == '}') break;
        }
        if (close < p + 4 || close >= limit || s[close] != '}') continue;
        m.start = p;
        m.end = close + 1;
        m.sign = sign;
        m.body = group(p + 2, close - p - 2);
        return true;
    }
    return false;
}
