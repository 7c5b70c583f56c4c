#pragma once

// The one JSON codec of the wire records: a record lists its members once, as a table of fields (key, how it
// is written, how it is read), and `JsonRecord` gives it its JSON object, its text and its reading from both.
// Include from .cpp files only (it brings in RapidJSON); the record headers include JsonRecord.h.
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/base/Values.h"
#include "protocol/FieldCodecFwd.h"
#include "protocol/JsonRecord.h"
#include "protocol/JsonSupport.h"

namespace FieldCodec {

using Allocator = rapidjson::MemoryPoolAllocator<rapidjson::CrtAllocator>;

// One member of a record's JSON object.
template <class R>
struct Field {
    const char* key;
    // Adds the member to `object`, or leaves it out (an empty optional text, an absent record).
    void (*write)(const R& record, const char* key, rapidjson::Value& object, Allocator& allocator);
    // Applies a member that is present; each kind ignores values of another JSON type.
    void (*read)(R& record, const rapidjson::Value& value);
};

// A 32-bit number: a JSON number is truncated and clamped, anything else leaves the member as it was.
template <class R, int32_t R::*M>
Field<R> integer(const char* key) {
    return {key,
            [](const R& r, const char* k, rapidjson::Value& o, Allocator& a) {
                o.AddMember(rapidjson::StringRef(k), r.*M, a);
            },
            [](R& r, const rapidjson::Value& v) {
                if (v.IsNumber()) r.*M = JsonSupport::toInt(v, r.*M);
            }};
}

// A flag: any value but null sets it to whether it is the literal true.
template <class R, bool R::*M>
Field<R> flag(const char* key) {
    return {key,
            [](const R& r, const char* k, rapidjson::Value& o, Allocator& a) {
                o.AddMember(rapidjson::StringRef(k), r.*M, a);
            },
            [](R& r, const rapidjson::Value& v) {
                if (!v.IsNull()) r.*M = v.IsTrue();
            }};
}

// A text, always written; only a JSON string is read.
template <class R, std::string R::*M>
Field<R> text(const char* key) {
    return {key,
            [](const R& r, const char* k, rapidjson::Value& o, Allocator& a) {
                o.AddMember(rapidjson::StringRef(k), JsonSupport::stringValue(r.*M, a), a);
            },
            [](R& r, const rapidjson::Value& v) {
                if (v.IsString()) (r.*M).assign(v.GetString(), v.GetStringLength());
            }};
}

// A text left out while empty (ids the server gives).
template <class R, std::string R::*M>
Field<R> optionalText(const char* key) {
    return {key,
            [](const R& r, const char* k, rapidjson::Value& o, Allocator& a) {
                if (!(r.*M).empty())
                    o.AddMember(rapidjson::StringRef(k), JsonSupport::stringValue(r.*M, a), a);
            },
            [](R& r, const rapidjson::Value& v) {
                if (v.IsString()) (r.*M).assign(v.GetString(), v.GetStringLength());
            }};
}

// A nested record held by pointer (retained): written when there is one; a JSON object is read into the
// one held, or into a new one.
template <class R, class N, N* R::*M>
Field<R> record(const char* key) {
    return {key,
            [](const R& r, const char* k, rapidjson::Value& o, Allocator& a) {
                if (!(r.*M)) return;
                rapidjson::Value nested;
                (r.*M)->toJsonValue(nested, a);
                o.AddMember(rapidjson::StringRef(k), nested, a);
            },
            [](R& r, const rapidjson::Value& v) {
                if (!v.IsObject()) return;
                if (!(r.*M)) engine::assignRetained(r.*M, N::create());
                (r.*M)->fromJsonObj(v);
            }};
}

// Sets `value` to the object of `record`'s fields, in the table's order.
template <class R>
void write(const R& record, const Table<R>& fields, rapidjson::Value& value, Allocator& allocator) {
    value.SetObject();
    for (const Field<R>& field : fields) field.write(record, field.key, value, allocator);
}

// Applies every field of `value` that is present; `value` other than an object changes nothing.
template <class R>
void read(R& record, const Table<R>& fields, const rapidjson::Value& value) {
    if (!value.IsObject()) return;
    for (const Field<R>& field : fields)
        if (const rapidjson::Value* member = JsonSupport::member(value, field.key))
            field.read(record, *member);
}

}  // namespace FieldCodec

template <class R>
void JsonRecord<R>::toJsonValue(rapidjson::Value& value, FieldCodec::Allocator& allocator) const {
    FieldCodec::write(static_cast<const R&>(*this), R::fields(), value, allocator);
}

template <class R>
void JsonRecord<R>::fromJsonObj(const rapidjson::Value& value) {
    FieldCodec::read(static_cast<R&>(*this), R::fields(), value);
}

template <class R>
std::string JsonRecord<R>::toJsonText() const {
    rapidjson::Document document;
    toJsonValue(document, document.GetAllocator());
    return JsonSupport::toText(document);
}

template <class R>
engine::String* JsonRecord<R>::toJsonString() const {
    return engine::String::create(toJsonText());
}

template <class R>
bool JsonRecord<R>::fromJsonString(const std::string& text) {
    rapidjson::Document document;
    if (!JsonSupport::parse(document, text) || !document.IsObject()) return false;
    fromJsonObj(document);
    return true;
}

// Each record's .cpp instantiates its JsonRecord with PENDULA_JSON_RECORD(Record) after its table.
#define PENDULA_JSON_RECORD(R) template class JsonRecord<R>
