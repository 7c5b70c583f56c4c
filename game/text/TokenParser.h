#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/text/TokenItem.h"

// Cuts a text of the text language into tokens and hands them out in order. Outside braces a text is
// literal and is cut only at "{", "}" and back-quoted strings; inside braces white space separates tokens
// and operator characters become tokens of their own. Positions count bytes; UTF-8 passes through.
// One parser per text; not thread-safe.
class TokenParser {
public:
    explicit TokenParser(std::string text);
    // A parser that hands out `tokens`, cut before from a text by another parser (shared, never changed).
    explicit TokenParser(std::shared_ptr<const std::vector<TokenItem>> tokens);

    // Cuts the whole text into tokens.
    void init();
    // True while a token is left to hand out.
    bool canNext() const { return _tokens && _nextIndex < _tokens->size(); }
    // The number of tokens not handed out yet.
    size_t remaining() const { return canNext() ? _tokens->size() - _nextIndex : 0; }
    // The next token (owned by the parser, valid for its life), or null when none is left.
    const TokenItem* getNext();
    // All tokens in text order (shared by the parsers that read them); null before `init`.
    const std::shared_ptr<const std::vector<TokenItem>>& getTokens() const { return _tokens; }

    // True when the scan has reached the end of the text.
    bool stopSplit() const { return _pos >= _length; }
    // Moves the scan `count` bytes on and starts the next token there; returns whether count > 0.
    bool skip(int count);
    // The byte at the scan position plus `offset`; 0 past the end.
    char getCh(int offset) const;
    // The `count` bytes at the scan position.
    std::string getStr(int count) const;
    // 1 when inside braces and the byte at the scan position is a tab, line feed, carriage return or space.
    int isSpacer() const;
    // Length (0, 1 or 2) of the delimiter at the scan position.
    int isDelimiter() const;
    // Makes a token: a word ending at the scan position (length -1) or a delimiter of `length` bytes there.
    // Returns 1 when a token was made.
    int append(int type, int length);

private:
    void split();
    void onAppendToken(int type, const std::string& body);

    std::shared_ptr<const std::vector<TokenItem>> _tokens;
    std::vector<TokenItem> _cut;  // the tokens while `init` cuts them
    std::string _text;
    int _length = 0;
    int _pos = 0;
    int _tokenStart = 0;
    size_t _nextIndex = 0;
    // "{" tokens made minus "}" tokens made; inside braces whenever not zero (negative too).
    int _braceDepth = 0;
};
