/*
 * Converts numbers, flags and durations to text, reads some of them back, splits strings and makes
 * random ones. The two strFormat overloads share one substitution loop, which hands each argument
 * to intToStr, floatToStr or intToTime, so a change to one of those also changes formatted texts.
 */
#include "game/util/Utils.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

Utils::V2* Utils::V2::create(float x, float y) {
    auto* v = new V2(x, y);
    v->autorelease();
    return v;
}

std::string Utils::intToStr(int value) {
    return std::to_string(value);
}

int Utils::strToInt(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    long value = std::strtol(begin, &end, 10);
    // strtol leaves end at the start when it reads no digits, which tells "px" (-1) from "12px"
    // (12).
    if (end == begin) return -1;
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

std::string Utils::floatToStr(float value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", static_cast<double>(value));
    return buffer;
}

float Utils::strToFloat(const std::string& text) {
    const char* begin = text.c_str();
    char* end = nullptr;
    float value = std::strtof(begin, &end);
    return end == begin ? -1.0f : value;
}

std::string Utils::boolToStr(bool value) {
    return value ? "1" : "0";
}

bool Utils::strToBool(const std::string& text) {
    return text == "true";
}

float Utils::round(float x, int digits) {
    // 10^9 is the largest power of ten an int holds; more decimals than that cannot change a float anyway.
    int power = 1;
    for (int i = 0; i < digits && i < 9; ++i) power *= 10;
    const auto p = static_cast<float>(power);
    // With x = 1.25 and one digit, 12.5 rounds to 13 and gives 1.3.
    return std::roundf(x * p) / p;
}

// Neighbouring separators give an empty piece: "a,,b," yields "a", "" and "b", and the loop ends
// once start reaches the end of the text.
void Utils::split(const std::string& text, char separator, std::vector<std::string>& out) {
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find(separator, start);
        if (stop == std::string::npos) stop = text.size();
        out.push_back(text.substr(start, stop - start));
        start = stop + 1;
    }
}

std::string Utils::getRandStr(int count) {
    static const char kAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    std::string result;
    // 62 is the length of kAlphabet without its terminating zero and must follow any change to it.
    for (int i = 0; i < count; ++i) result += kAlphabet[lrand48() % 62];
    return result;
}

// The arguments must match the placeholders in type and order, since va_arg cannot check them. The
// result is built apart, so `out` may be the same string as `format`.
void Utils::strFormat(const std::string& format, va_list args, std::string& out) {
    std::string result;
    result.reserve(format.size());
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%' || i + 1 == format.size()) {
            result += format[i];
            continue;
        }
        const char kind = format[i + 1];
        if (kind == 'd') {
            result += intToStr(va_arg(args, int));
        } else if (kind == 'f') {
            result += floatToStr(static_cast<float>(va_arg(args, double)));
        } else if (kind == 't') {
            result += intToTime(static_cast<int>(va_arg(args, double)));
        } else {
            // Other pairs are copied whole and take no argument: "%%d" stays as it is, because the
            // second "%" is consumed with the first.
            result += format[i];
            result += kind;
        }
        ++i;
    }
    out = std::move(result);
}

std::string Utils::strFormat(const char* format, ...) {
    std::string out;
    va_list args;
    va_start(args, format);
    strFormat(std::string(format ? format : ""), args, out);
    va_end(args);
    return out;
}

std::string Utils::intToTime(int seconds) {
    // Widened first because the absolute value of INT_MIN does not fit an int.
    const long long s = std::llabs(static_cast<long long>(seconds));
    const std::string sign = seconds < 0 ? "-" : "";
    const long long days = s / 86400;
    const long long hours = (s / 3600) % 24;
    const long long minutes = (s / 60) % 60;
    const long long secs = s % 60;
    // At most two units are shown. A zero hour or minute count in second place is left out while
    // its separator stays: 3600 gives "1:".
    if (days >= 1) return sign + std::to_string(days) + " " + (hours > 0 ? std::to_string(hours) : "");
    if (hours >= 1) return sign + std::to_string(hours) + ":" + (minutes > 0 ? std::to_string(minutes) : "");
    return sign + std::to_string(minutes) + ":" + (secs < 10 ? "0" : "") + std::to_string(secs);
}

std::string Utils::intToTimeMs(int milliseconds) {
    const long long v = std::llabs(static_cast<long long>(milliseconds));
    char buffer[48];
    const long long minutes = v / 60000;
    const int secs = static_cast<int>((v / 1000) % 60);
    const int ms = static_cast<int>(v % 1000);
    if (minutes > 0)
        std::snprintf(buffer, sizeof buffer, "%s%lld:%02d.%03d", milliseconds < 0 ? "-" : "", minutes, secs,
                      ms);
    else
        std::snprintf(buffer, sizeof buffer, "%s%02d.%03d", milliseconds < 0 ? "-" : "", secs, ms);
    return buffer;
}
