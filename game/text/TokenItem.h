#pragma once

#include <string>
#include <utility>

// One token of a text of the text language.
class TokenItem {
public:
    // "{", "}", an operator, "," or ":".
    static constexpr int DELIMITER = 1;
    // A stretch of literal text, a name, a number or a back-quoted string.
    static constexpr int WORD = 2;
    // The result of a nested expression, made while an expression's arguments are collected.
    static constexpr int VALUE = 257;

    TokenItem(int type, std::string body, int strIndex)
        : _type(type), _body(std::move(body)), _strIndex(strIndex) {}

    int getType() const { return _type; }
    // The token's characters (a back-quoted word without its quotes).
    const std::string& getBody() const { return _body; }
    // Byte index of the token's first character in its text; -1 for value tokens.
    int getStrIndex() const { return _strIndex; }
    void setBody(std::string body) { _body = std::move(body); }

private:
    int _type;
    std::string _body;
    int _strIndex;
};
