/*
 * Turns a text into an ordered token list in one left-to-right scan, then hands the tokens out by
 * index. init runs split, which at each position tries a spacer, a delimiter, a back quote and a
 * plain word, in that order. append cuts the bytes from _tokenStart to _pos and updates the brace
 * depth, which in turn decides how the next byte is read. "Hi {a+1}" gives "Hi ", "{", "a", "+",
 * "1" and "}".
 */
#include "game/text/TokenParser.h"

#include <climits>

namespace {
constexpr char kBackQuote = '`';
}

TokenParser::TokenParser(std::string text)
    : _text(std::move(text)), _length(_text.size() > INT_MAX ? INT_MAX : static_cast<int>(_text.size())) {}

TokenParser::TokenParser(std::shared_ptr<const std::vector<TokenItem>> tokens) : _tokens(std::move(tokens)) {}

// Call it once, and only on a parser built from a text: the scan position is not rewound, so
// another call, or one on ready tokens, would leave an empty list.
void TokenParser::init() {
    _cut.reserve(16);
    split();
    _tokens = std::make_shared<const std::vector<TokenItem>>(std::move(_cut));
    _cut.clear();
}

const TokenItem* TokenParser::getNext() {
    if (!canNext()) return nullptr;
    return &(*_tokens)[_nextIndex++];
}

bool TokenParser::skip(int count) {
    if (count <= 0) return false;
    _pos += count;
    _tokenStart = _pos;
    return true;
}

char TokenParser::getCh(int offset) const {
    const long index = static_cast<long>(_pos) + offset;
    return index >= 0 && index < _length ? _text[static_cast<size_t>(index)] : '\0';
}

std::string TokenParser::getStr(int count) const {
    if (count <= 0 || _pos >= _length) return std::string();
    return _text.substr(static_cast<size_t>(_pos), static_cast<size_t>(count));
}

int TokenParser::isSpacer() const {
    if (_braceDepth == 0) return 0;
    const char c = getCh(0);
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' ? 1 : 0;
}

int TokenParser::isDelimiter() const {
    const char c = getCh(0);
    if (c == '{' || c == '}') return 1;
    if (_braceDepth == 0) return 0;
    switch (c) {
        case '!':
        case '%':
        case '(':
        case ')':
        case '*':
        case '+':
        case ',':
        case '-':
        case '/':
        case ':':
        case '<':
        case '=':
        case '>':
            return getCh(1) == '=' ? 2 : 1;
        case '&':
        case '?':
        case '@':
        case '^':
        case '|':
            return 1;
        default:
            return 0;
    }
}

int TokenParser::append(int type, int length) {
    if (length == 0) return 0;
    const int start = _tokenStart;
    // A negative length means the caller has already moved _pos to the token's end. The body may
    // then be empty: two back quotes in a row give an empty word.
    if (length > 0) _pos += length;
    std::string body = _text.substr(static_cast<size_t>(start), static_cast<size_t>(_pos - start));
    _tokenStart = _pos;
    _cut.emplace_back(type, std::move(body), start);
    onAppendToken(type, _cut.back().getBody());
    return 1;
}

void TokenParser::onAppendToken(int type, const std::string& body) {
    // Words are ignored here, so a back-quoted "{" leaves the depth alone.
    if (type != TokenItem::DELIMITER || body.size() != 1) return;
    if (body[0] == '{') ++_braceDepth;
    if (body[0] == '}') --_braceDepth;
}

namespace {

// Bytes that end a word: outside braces "{", "}" and the back quote; inside braces also the spacers and
// every delimiter character.
struct WordStops {
    // The tables must agree with isSpacer and isDelimiter. A stop byte that split does not
    // recognise would make it add empty words without end, and a delimiter absent here would be
    // swallowed by the word before it.
    bool outside[256] = {};
    bool inside[256] = {};
    WordStops() {
        for (unsigned char c : std::string("{}`")) outside[c] = inside[c] = true;
        for (unsigned char c : std::string("\t\n\r !%()*+,-/:<=>&?@^|")) inside[c] = true;
    }
};

const WordStops kWordStops;

}  // namespace

void TokenParser::split() {
    while (!stopSplit()) {
        if (isSpacer()) {
            skip(1);
            continue;
        }
        const int delimiter = isDelimiter();
        if (delimiter > 0) {
            append(TokenItem::DELIMITER, delimiter);
            continue;
        }
        if (getCh(0) == kBackQuote) {
            skip(1);
            // Without a closing quote the rest of the text becomes the word.
            const size_t close = _text.find(kBackQuote, static_cast<size_t>(_pos));
            _pos = close == std::string::npos || close > static_cast<size_t>(_length)
                       ? _length
                       : static_cast<int>(close);
            append(TokenItem::WORD, -1);
            if (_pos < _length) skip(1);
            continue;
        }
        // The same stop as "a delimiter, a spacer or a back quote", read from a table.
        const bool* stops = _braceDepth == 0 ? kWordStops.outside : kWordStops.inside;
        while (_pos < _length && !stops[static_cast<unsigned char>(_text[static_cast<size_t>(_pos)])]) ++_pos;
        append(TokenItem::WORD, -1);
    }
}
