/*
 * Answers the typed getters through one shared lookup, each on the table of its own type.
 */
#include "engine/physics/CustomProperties.h"

namespace engine {

namespace {
// Uses find because operator[] would insert a missing name and cannot be called on a const map.
// The result is a copy, so it outlives later table changes and a temporary fallback.
template <typename T>
T lookup(const std::map<std::string, T>& table, const std::string& name, const T& fallback) {
    auto it = table.find(name);
    return it == table.end() ? fallback : it->second;
}
}  // namespace

// Types are not converted: if "hp" was stored with setFloat only, getInt("hp", 5) returns 5.
int CustomProperties::getInt(const std::string& name, int fallback) const {
    return lookup(ints_, name, fallback);
}

float CustomProperties::getFloat(const std::string& name, float fallback) const {
    return lookup(floats_, name, fallback);
}

std::string CustomProperties::getString(const std::string& name, const std::string& fallback) const {
    return lookup(strings_, name, fallback);
}

bool CustomProperties::getBool(const std::string& name, bool fallback) const {
    return lookup(bools_, name, fallback);
}

Vec2 CustomProperties::getVec2(const std::string& name, Vec2 fallback) const {
    return lookup(vec2s_, name, fallback);
}

Color4B CustomProperties::getColor(const std::string& name, Color4B fallback) const {
    return lookup(colors_, name, fallback);
}

// Counts entries, not values, so a stored 0 or false makes this false.
bool CustomProperties::empty() const {
    return ints_.empty() && floats_.empty() && strings_.empty() && bools_.empty() && vec2s_.empty() &&
           colors_.empty();
}

}  // namespace engine
