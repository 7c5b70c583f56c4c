#pragma once

#include <string>
#include <utility>

namespace engine {
class Ref;
}

// One value of the text language: a string, or an engine object (a dictionary such as a date record or a
// quest table) carried through expressions unchanged. A non-string object reads as the empty string.
// Copies share the object (retained). Main thread only.
class TextValue {
public:
    TextValue() = default;
    TextValue(std::string text) : _text(std::move(text)) {}
    TextValue(const char* text) : _text(text) {}
    // Wraps `object`: a string object becomes its text, anything else is retained and carried.
    static TextValue fromObject(engine::Ref* object);

    TextValue(const TextValue& other);
    TextValue(TextValue&& other) noexcept;
    TextValue& operator=(const TextValue& other);
    TextValue& operator=(TextValue&& other) noexcept;
    ~TextValue();

    // The value's string; empty for a non-string object.
    const std::string& str() const { return _text; }
    // Moves the string out (the value becomes empty).
    std::string takeStr() { return std::move(_text); }
    // The carried non-string object (borrowed), or null for a string.
    engine::Ref* object() const { return _object; }

private:
    std::string _text;
    engine::Ref* _object = nullptr;
};

// True when `text` holds exactly the characters of `literal` (a cheap test for the language's keywords).
inline bool isText(const std::string& text, const char* literal) {
    size_t i = 0;
    for (; literal[i]; ++i)
        if (i >= text.size() || text[i] != literal[i]) return false;
    return i == text.size();
}

// The text language's own conversions (they differ from the Utils ones).
// "true" is 1, "false" is 0, otherwise the longest leading decimal number (white space skipped), else 0.
float textToNumber(const std::string& text);
// Fixed notation with six decimals: 5.000000, -0.500000.
std::string numberToText(float number);
// Fixed notation with `precision` decimals, as to_chars (and printf's "%.*f") writes it, for the short
// numbers that are quick to write; false (and `out` untouched) for the others.
bool shortFixedText(float number, int precision, std::string& out);
// True for exactly "1" or "true".
bool textToBool(const std::string& text);
// "true" or "false".
const char* boolToText(bool value);
// The integer a text starts with (sign and digits, white space skipped), clamped to the int range; 0 when
// there are no digits. Used by the formatter's integer conversions.
int textToInteger(const std::string& text);
