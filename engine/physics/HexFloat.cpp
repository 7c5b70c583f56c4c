/*
 * Converts floats to and from hex text by copying the bit pattern, so no decimal rounding occurs.
 */
#include "engine/physics/HexFloat.h"

#include <cstdio>
#include <cstring>

namespace engine {

std::optional<float> decodeHexFloat(std::string_view text) {
    if (text.size() != 8) return std::nullopt;
    uint32_t bits = 0;
    for (char c : text) {
        uint32_t digit;
        if (c >= '0' && c <= '9')
            digit = uint32_t(c - '0');
        else if (c >= 'A' && c <= 'F')
            digit = uint32_t(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            digit = uint32_t(c - 'a' + 10);
        else
            return std::nullopt;
        // Earlier digits move up one nibble each time; "3F800000" builds 0x3F800000, which is
        // 1.0f.
        bits = (bits << 4) | digit;
    }
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::string encodeHexFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    char text[9];
    // Padding keeps leading zeros, so 0.0f gives "00000000" and passes the decoder's length check.
    std::snprintf(text, sizeof text, "%08X", static_cast<unsigned>(bits));
    return text;
}

}  // namespace engine
