#pragma once

#include <map>
#include <string>
#include <variant>
#include <vector>

namespace engine {

class Value;
using ValueVector = std::vector<Value>;
using ValueMap = std::map<std::string, Value>;

// A plain (not reference-counted) value: null, bool, int, double, string, list or map.
// Value-map files and layout properties are read into these.
class Value {
public:
    enum class Type { Null, Bool, Int, Double, String, Vector, Map };

    Value() = default;
    Value(bool v) : _data(v) {}
    Value(int v) : _data(v) {}
    Value(double v) : _data(v) {}
    Value(float v) : _data(static_cast<double>(v)) {}
    Value(const char* v) : _data(std::string(v)) {}
    Value(std::string v) : _data(std::move(v)) {}
    Value(ValueVector v) : _data(std::move(v)) {}
    Value(ValueMap v) : _data(std::move(v)) {}

    Type getType() const { return static_cast<Type>(_data.index()); }
    bool isNull() const { return getType() == Type::Null; }

    // Conversions never fail: numbers and numeric strings convert, anything else gives the fallback.
    bool asBool(bool fallback = false) const;
    int asInt(int fallback = 0) const;
    double asDouble(double fallback = 0.0) const;
    float asFloat(float fallback = 0.0f) const { return static_cast<float>(asDouble(fallback)); }
    std::string asString(const std::string& fallback = "") const;

    // Borrowed views; an empty static container when the value holds something else.
    const ValueVector& asVector() const;
    const ValueMap& asMap() const;
    ValueVector& vector();  // turns the value into a list if it is not one
    ValueMap& map();        // turns the value into a map if it is not one

    bool operator==(const Value& other) const { return _data == other._data; }
    bool operator!=(const Value& other) const { return !(*this == other); }

private:
    std::variant<std::monostate, bool, int, double, std::string, ValueVector, ValueMap> _data;
};

// Looks `key` up in `map`; the null value when absent.
const Value& valueForKey(const ValueMap& map, const std::string& key);

}  // namespace engine
