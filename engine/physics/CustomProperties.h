#pragma once

#include <map>
#include <string>

#include "engine/base/Math.h"

namespace engine {

// The typed custom properties of one scene item (world, body, fixture, joint or image). Each value type has
// its own table, so one name may hold an int and a string side by side; lookups are by (name, type).
// A plain value: copy it freely; one thread at a time.
class CustomProperties {
public:
    // Store a value under `name`, replacing any earlier value of the same type.
    void setInt(const std::string& name, int value) { ints_[name] = value; }
    void setFloat(const std::string& name, float value) { floats_[name] = value; }
    void setString(const std::string& name, const std::string& value) { strings_[name] = value; }
    void setBool(const std::string& name, bool value) { bools_[name] = value; }
    void setVec2(const std::string& name, Vec2 value) { vec2s_[name] = value; }
    void setColor(const std::string& name, Color4B value) { colors_[name] = value; }

    // Whether a value of that type is stored under `name`.
    bool hasInt(const std::string& name) const { return ints_.count(name) != 0; }
    bool hasFloat(const std::string& name) const { return floats_.count(name) != 0; }
    bool hasString(const std::string& name) const { return strings_.count(name) != 0; }
    bool hasBool(const std::string& name) const { return bools_.count(name) != 0; }
    bool hasVec2(const std::string& name) const { return vec2s_.count(name) != 0; }
    bool hasColor(const std::string& name) const { return colors_.count(name) != 0; }

    // The value stored under `name` for that type, or `fallback` when there is none.
    int getInt(const std::string& name, int fallback = 0) const;
    float getFloat(const std::string& name, float fallback = 0.0f) const;
    std::string getString(const std::string& name, const std::string& fallback = "") const;
    bool getBool(const std::string& name, bool fallback = false) const;
    Vec2 getVec2(const std::string& name, Vec2 fallback = {}) const;
    Color4B getColor(const std::string& name, Color4B fallback = {}) const;

    // Every value of one type, by name.
    const std::map<std::string, int>& ints() const { return ints_; }
    const std::map<std::string, float>& floats() const { return floats_; }
    const std::map<std::string, std::string>& strings() const { return strings_; }
    const std::map<std::string, bool>& bools() const { return bools_; }
    const std::map<std::string, Vec2>& vec2s() const { return vec2s_; }
    const std::map<std::string, Color4B>& colors() const { return colors_; }

    // True when no value of any type is stored.
    bool empty() const;

private:
    std::map<std::string, int> ints_;
    std::map<std::string, float> floats_;
    std::map<std::string, std::string> strings_;
    std::map<std::string, bool> bools_;
    std::map<std::string, Vec2> vec2s_;
    std::map<std::string, Color4B> colors_;
};

}  // namespace engine
