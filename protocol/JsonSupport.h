#pragma once

// Helpers shared by the game's JSON records (include from .cpp files only: it brings in RapidJSON).
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/io/JsonDepth.h"

namespace JsonSupport {

// Parse flags for text that comes from outside (files, the network): the iterative parser keeps the stack
// flat however deep the input nests. (Its default number reading is within a few units in the last place of
// a double, far finer than a float, so every float the writer printed reads back exactly; the full-precision
// reader of RapidJSON 1.1 misbehaves on inputs such as "0e99".)
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// Parses `text` into `document`; false when it is not one JSON value or nests deeper than the engine's cap.
inline bool parse(rapidjson::Document& document, std::string_view text) {
    static_assert(kParseFlags == rapidjson::kParseIterativeFlag, "engine::readJson parses with these flags");
    return engine::readJson(document, text);
}

// The member `key` of `object`, or null when `object` is not an object or has no such member.
inline const rapidjson::Value* member(const rapidjson::Value& object, const char* key) {
    if (!object.IsObject()) return nullptr;
    auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// A JSON number truncated toward zero and clamped to the 32-bit range; `fallback` for anything else.
inline int32_t toInt(const rapidjson::Value& value, int32_t fallback = 0) {
    if (value.IsInt()) return value.GetInt();
    if (!value.IsNumber()) return fallback;
    const double number = value.GetDouble();
    if (std::isnan(number)) return fallback;
    if (number >= 2147483647.0) return INT32_MAX;
    if (number <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(number);
}

// A JSON number narrowed to a float (out-of-range values become infinities); 0 for anything else.
inline float toFloat(const rapidjson::Value& value) {
    if (!value.IsNumber()) return 0.0f;
    const double number = value.GetDouble();
    if (number > FLT_MAX) return number < 0x1.ffffffp127 ? FLT_MAX : INFINITY;
    if (number < -FLT_MAX) return number > -0x1.ffffffp127 ? -FLT_MAX : -INFINITY;
    return static_cast<float>(number);
}

// True exactly for the JSON literal true.
inline bool isTrue(const rapidjson::Value* value) {
    return value && value->IsTrue();
}

// Copies a JSON string member into `out`; anything else leaves `out` alone.
inline void readString(const rapidjson::Value& object, const char* key, std::string& out) {
    const rapidjson::Value* value = member(object, key);
    if (value && value->IsString()) out.assign(value->GetString(), value->GetStringLength());
}

// Reads a number member into `out` (truncated); missing, null or other members leave it alone.
inline void readInt(const rapidjson::Value& object, const char* key, int32_t& out) {
    const rapidjson::Value* value = member(object, key);
    if (value && value->IsNumber()) out = toInt(*value, out);
}

// Reads a boolean member: present and not null sets `out` to whether it is the literal true.
inline void readBool(const rapidjson::Value& object, const char* key, bool& out) {
    const rapidjson::Value* value = member(object, key);
    if (value && !value->IsNull()) out = value->IsTrue();
}

// Writes `value` widened to a double as the RapidJSON writer prints it; a non-finite value, which JSON
// cannot hold, is written as 0.0 so the text stays valid.
template <typename Writer>
void writeFloat(Writer& writer, float value) {
    writer.Double(std::isfinite(value) ? static_cast<double>(value) : 0.0);
}

// Writes `text` whole, embedded zero bytes included.
template <typename Writer>
void writeString(Writer& writer, const std::string& text) {
    writer.String(text.c_str(), static_cast<rapidjson::SizeType>(text.size()));
}

// A compact text of `value`.
inline std::string toText(const rapidjson::Value& value) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    value.Accept(writer);
    return std::string(buffer.GetString(), buffer.GetSize());
}

// A string value holding a copy of `text`.
inline rapidjson::Value stringValue(const std::string& text, rapidjson::Document::AllocatorType& allocator) {
    return rapidjson::Value(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

}  // namespace JsonSupport
