/*
 * Converts bytes to Base64 text and back by regrouping bits: three bytes form 24 bits, which split
 * into four 6-bit alphabet indexes. Both directions share one alphabet, from which the reverse
 * table is built at compile time.
 */
#include "engine/io/Base64.h"

#include <array>
#include <cstdint>

namespace engine {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int8_t, 256> makeDecodeTable() {
    std::array<int8_t, 256> table{};
    // Bytes outside the alphabet stay -1, '=' included, which is how decode rejects stray padding.
    for (auto& entry : table) entry = -1;
    for (int i = 0; i < 64; ++i) table[uint8_t(kAlphabet[i])] = int8_t(i);
    return table;
}

constexpr std::array<int8_t, 256> kDecode = makeDecodeTable();

}  // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t group = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                               uint32_t(uint8_t(bytes[i + 2]));
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += kAlphabet[(group >> 6) & 63];
        text += kAlphabet[group & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        // One leftover byte gives two characters and "==", two give three and "="; the missing low
        // bits count as zero.
        uint32_t group = uint32_t(uint8_t(bytes[i])) << 16;
        if (rest == 2) group |= uint32_t(uint8_t(bytes[i + 1])) << 8;
        text += kAlphabet[(group >> 18) & 63];
        text += kAlphabet[(group >> 12) & 63];
        text += rest == 2 ? kAlphabet[(group >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    size_t length = text.size();
    if (length % 4 == 0 && length > 0 && text[length - 1] == '=') {
        --length;
        if (text[length - 1] == '=') --length;
    }
    // A remainder of 1 would carry just 6 bits, less than a byte.
    if (length % 4 == 1) return std::nullopt;
    std::string bytes;
    bytes.reserve(length / 4 * 3 + 2);
    uint32_t group = 0;
    int bits = 0;
    for (size_t i = 0; i < length; ++i) {
        const int8_t value = kDecode[uint8_t(text[i])];
        if (value < 0) return std::nullopt;
        group = (group << 6) | uint32_t(value);
        bits += 6;
        // At most 6 bits wait between characters; older bits may shift out of `group`, as only the
        // 8 bits above `bits` are read.
        if (bits >= 8) {
            bits -= 8;
            bytes += char((group >> bits) & 0xFF);
        }
    }
    return bytes;
}

}  // namespace engine
