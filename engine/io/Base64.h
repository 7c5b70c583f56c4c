#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace engine {

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks). Pure functions; any thread.
class Base64 {
public:
    // The Base64 text of `bytes`, padded to a multiple of 4 characters.
    static std::string encode(std::string_view bytes);

    // The bytes of `text`; nothing when it holds a character outside the alphabet, padding anywhere but at
    // the end, or a length that no encoding produces. Missing final padding is accepted.
    static std::optional<std::string> decode(std::string_view text);
};

}  // namespace engine
