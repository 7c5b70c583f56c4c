#include "game/text/TextValue.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"

TextValue TextValue::fromObject(engine::Ref* object) {
    TextValue value;
    if (auto* string = engine::String::of(object)) {
        value._text = string->getString();
    } else if (object) {
        object->retain();
        value._object = object;
    }
    return value;
}

TextValue::TextValue(const TextValue& other) : _text(other._text), _object(other._object) {
    if (_object) _object->retain();
}

TextValue::TextValue(TextValue&& other) noexcept : _text(std::move(other._text)), _object(other._object) {
    other._object = nullptr;
}

TextValue& TextValue::operator=(const TextValue& other) {
    if (this != &other) {
        _text = other._text;
        engine::assignRetained(_object, other._object);
    }
    return *this;
}

TextValue& TextValue::operator=(TextValue&& other) noexcept {
    if (this != &other) {
        _text = std::move(other._text);
        if (_object) _object->release();
        _object = other._object;
        other._object = nullptr;
    }
    return *this;
}

TextValue::~TextValue() {
    if (_object) _object->release();
}

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Length of the decimal number (sign, digits, point, exponent) at the start of `s`; 0 when there is none.
// Only decimal syntax counts: no "inf", "nan" or hexadecimal forms.
size_t decimalLength(const char* s) {
    size_t i = 0;
    if (s[i] == '+' || s[i] == '-') ++i;
    size_t digits = 0;
    while (isDigit(s[i])) ++i, ++digits;
    if (s[i] == '.') {
        ++i;
        while (isDigit(s[i])) ++i, ++digits;
    }
    if (digits == 0) return 0;
    if (s[i] == 'e' || s[i] == 'E') {
        size_t j = i + 1;
        if (s[j] == '+' || s[j] == '-') ++j;
        if (isDigit(s[j])) {
            while (isDigit(s[j])) ++j;
            i = j;
        }
    }
    return i;
}

}  // namespace

float textToNumber(const std::string& text) {
    if (isText(text, "true")) return 1.0f;
    if (isText(text, "false")) return 0.0f;
    const char* s = text.c_str();
    while (isSpace(*s)) ++s;
    const size_t length = decimalLength(s);
    if (length == 0) return 0.0f;
    // The common short whole number, as the language's own numbers print ("3", "-12", "3.000000"): read
    // directly; up to seven digits a float holds it exactly, as from_chars would.
    {
        const char* p = s;
        const bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int whole = 0, digits = 0;
        for (; isDigit(*p) && digits < 8; ++p, ++digits) whole = whole * 10 + (*p - '0');
        const char* end = s + length;
        if (digits > 0 && digits <= 7 && p < end && *p == '.') {
            ++p;
            while (p < end && *p == '0') ++p;
        }
        if (digits > 0 && digits <= 7 && p == end) return negative ? -static_cast<float>(whole) : static_cast<float>(whole);
    }
    // The span is pure decimal syntax; from_chars reads it exactly as strtof would, except out of range,
    // where strtof's infinity or zero is wanted.
    const char* begin = *s == '+' ? s + 1 : s;
    float value = 0.0f;
    const auto parsed = std::from_chars(begin, s + length, value);
    if (parsed.ec == std::errc()) return value;
    return std::strtof(std::string(s, length).c_str(), nullptr);
}

bool shortFixedText(float number, int precision, std::string& out) {
    // Scaled to whole units of the last decimal, a number below 1e9 units is off by far less than 1e-6 of a
    // unit, so away from a tie its rounding is that of the exact value, which to_chars rounds; near a tie
    // (or for longer numbers) the caller uses to_chars.
    static const double kScale[] = {1, 10, 100, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
    if (precision < 0 || precision > 9 || !(std::fabs(number) < 1e9f)) return false;
    const double scaled = std::fabs(static_cast<double>(number)) * kScale[precision];
    if (!(scaled < 1e9)) return false;
    const double whole = std::floor(scaled);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) <= 1e-6) return false;
    long long units = static_cast<long long>(whole) + (fraction > 0.5 ? 1 : 0);
    char buffer[32];
    char* at = buffer + sizeof buffer;
    for (int i = 0; i < precision; ++i, units /= 10) *--at = static_cast<char>('0' + units % 10);
    if (precision > 0) *--at = '.';
    do {
        *--at = static_cast<char>('0' + units % 10);
        units /= 10;
    } while (units > 0);
    if (std::signbit(number)) *--at = '-';
    out.assign(at, buffer + sizeof buffer);
    return true;
}

std::string numberToText(float number) {
    // A whole number (what counts and sums mostly are) is its digits and six zeros.
    if (number == std::trunc(number) && std::fabs(number) < 1e15f) {
        char digits[32];
        char* at = digits;
        if (std::signbit(number)) *at++ = '-';
        const auto written = std::to_chars(at, digits + sizeof digits - 8,
                                           static_cast<long long>(std::fabs(static_cast<double>(number))));
        at = written.ptr;
        std::memcpy(at, ".000000", 7);
        return std::string(digits, at + 7);
    }
    std::string quick;
    if (shortFixedText(number, 6, quick)) return quick;
    // The widest float in fixed notation is 47 characters (sign, 39 digits, point, six decimals); to_chars
    // writes the same correctly rounded digits as printf's "%.6f".
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(number),
                                       std::chars_format::fixed, 6);
    return std::string(buffer, written.ec == std::errc() ? written.ptr : buffer);
}

bool textToBool(const std::string& text) {
    return isText(text, "1") || isText(text, "true");
}

const char* boolToText(bool value) {
    return value ? "true" : "false";
}

int textToInteger(const std::string& text) {
    const char* s = text.c_str();
    while (isSpace(*s)) ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long value = 0;
    for (; isDigit(*s); ++s) {
        value = value * 10 + (*s - '0');
        if (value > static_cast<long long>(INT_MAX) + 1) value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
