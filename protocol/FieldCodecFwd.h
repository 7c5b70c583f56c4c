#pragma once

#include <vector>

// Names the field tables of the wire records in their headers without RapidJSON (see FieldCodec.h).
namespace FieldCodec {
template <class R>
struct Field;
template <class R>
using Table = std::vector<Field<R>>;
}  // namespace FieldCodec
