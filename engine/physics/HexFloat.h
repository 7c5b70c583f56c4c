#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// The scene format's binary float: the 8 hex digits of an IEEE-754 binary32 bit pattern, most significant
// nibble first. Either case is accepted; any other length or character gives nullopt. Any thread.
std::optional<float> decodeHexFloat(std::string_view text);

// The 8 upper-case hex digits of `value`'s bit pattern (what the editor writes). Any thread.
std::string encodeHexFloat(float value);

}  // namespace engine
