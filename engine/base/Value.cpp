/*
 * Converts a variant-held value to the type a caller asks for and gives access to the containers
 * inside it. The readers branch on getType(), which is the variant's index, so Type must list its
 * names in the order of the variant's alternatives or std::get would throw. Null, lists and maps
 * take the default branch and yield the fallback. The const container views borrow from the value
 * or from shared empty objects, while vector() and map() may replace what the value holds.
 */
#include "engine/base/Value.h"

#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
// Returned by reference from valueForKey, so it needs static lifetime; a local would leave the
// caller with a dangling reference.
const Value kNull;
const ValueVector kEmptyVector;
const ValueMap kEmptyMap;
}  // namespace

bool Value::asBool(bool fallback) const {
    switch (getType()) {
        case Type::Bool:
            return std::get<bool>(_data);
        case Type::Int:
            return std::get<int>(_data) != 0;
        case Type::Double:
            return std::get<double>(_data) != 0.0;
        case Type::String: {
            const auto& s = std::get<std::string>(_data);
            // The match is exact and case-sensitive: "TRUE" and "2" both give the fallback,
            // although asInt reads "2" as 2.
            if (s == "true" || s == "1") return true;
            if (s == "false" || s == "0" || s.empty()) return false;
            return fallback;
        }
        default:
            return fallback;
    }
}

int Value::asInt(int fallback) const {
    switch (getType()) {
        case Type::Bool:
            return std::get<bool>(_data) ? 1 : 0;
        case Type::Int:
            return std::get<int>(_data);
        case Type::Double:
            // The cast drops the fraction towards zero: 2.9 gives 2 and -2.9 gives -2.
            return static_cast<int>(std::get<double>(_data));
        case Type::String: {
            const auto& s = std::get<std::string>(_data);
            char* end = nullptr;
            long v = std::strtol(s.c_str(), &end, 10);
            // strtol leaves end at the start when it finds no number. A numeric prefix is enough,
            // so "12px" gives 12 and "px" gives the fallback.
            return end == s.c_str() ? fallback : static_cast<int>(v);
        }
        default:
            return fallback;
    }
}

double Value::asDouble(double fallback) const {
    switch (getType()) {
        case Type::Bool:
            return std::get<bool>(_data) ? 1.0 : 0.0;
        case Type::Int:
            return std::get<int>(_data);
        case Type::Double:
            return std::get<double>(_data);
        case Type::String: {
            const auto& s = std::get<std::string>(_data);
            char* end = nullptr;
            double v = std::strtod(s.c_str(), &end);
            return end == s.c_str() ? fallback : v;
        }
        default:
            return fallback;
    }
}

std::string Value::asString(const std::string& fallback) const {
    switch (getType()) {
        case Type::Bool:
            return std::get<bool>(_data) ? "true" : "false";
        case Type::Int:
            return std::to_string(std::get<int>(_data));
        case Type::Double: {
            char buf[32];
            // %g keeps six significant digits, so 1234567.0 becomes "1.23457e+06" and doesn't read
            // back as the same number.
            std::snprintf(buf, sizeof buf, "%g", std::get<double>(_data));
            return buf;
        }
        case Type::String:
            return std::get<std::string>(_data);
        default:
            return fallback;
    }
}

const ValueVector& Value::asVector() const {
    if (auto* v = std::get_if<ValueVector>(&_data)) return *v;
    return kEmptyVector;
}

const ValueMap& Value::asMap() const {
    if (auto* m = std::get_if<ValueMap>(&_data)) return *m;
    return kEmptyMap;
}

ValueVector& Value::vector() {
    // A value of another type loses its content here, even when the caller only wanted to look;
    // asVector() is the reader that leaves it alone.
    if (!std::holds_alternative<ValueVector>(_data)) _data = ValueVector{};
    return std::get<ValueVector>(_data);
}

ValueMap& Value::map() {
    if (!std::holds_alternative<ValueMap>(_data)) _data = ValueMap{};
    return std::get<ValueMap>(_data);
}

const Value& valueForKey(const ValueMap& map, const std::string& key) {
    auto it = map.find(key);
    // A key stored with a null value can't be told apart from a missing key by the result.
    return it == map.end() ? kNull : it->second;
}

}  // namespace engine
