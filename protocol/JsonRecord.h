#pragma once

#include <rapidjson/fwd.h>

#include <string>

#include "engine/base/Ref.h"

namespace engine {
class String;
}

// The JSON forms every wire record has, written once: a record `R` derives from JsonRecord<R> and lists its
// members in `static const FieldCodec::Table<R>& fields()` (see FieldCodec.h); members are written in the
// table's order. Whoever owns the record may call these; autoreleasing ones on the main thread only.
template <class R>
class JsonRecord : public engine::Ref {
public:
    // Sets `value` to the record's JSON object.
    void toJsonValue(rapidjson::Value& value,
                     rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>& allocator) const;
    // Applies every member of `value` that is present and of its field's type; the rest stays.
    void fromJsonObj(const rapidjson::Value& value);
    // The compact JSON text.
    std::string toJsonText() const;
    // The same text, autoreleased.
    engine::String* toJsonString() const;
    // Parses `text` and applies it like fromJsonObj; text that does not parse changes nothing.
    // Returns whether `text` was a JSON object.
    bool fromJsonString(const std::string& text);
};
