#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

// XXTEA (Corrected Block TEA) protection of a byte string, with the plain length kept in an extra
// trailing word so the exact bytes come back. Pure functions; any thread.
class Xxtea {
public:
    // The 128-bit key as 16 bytes; read as four little-endian words.
    using Key = std::array<uint8_t, 16>;

    // The first 16 bytes of `text`, zero-padded to 16 (a 15-character text gets one zero byte).
    static Key keyFromString(std::string_view text);

    // Packs `plain` into little-endian words (last one zero-padded), appends a word holding the length,
    // enciphers the words and returns them as little-endian bytes. Empty input gives empty output.
    static std::string encrypt(std::string_view plain, const Key& key);

    // Reverses `encrypt`: nothing when the input is shorter than two words or the length word does not fit
    // the block (a wrong key or damaged bytes). An input whose size is not a multiple of 4 is zero-padded.
    static std::optional<std::string> decrypt(std::string_view cipher, const Key& key);

    // The process-wide key of the application's protected data, set once at start-up from its configuration.
    // Any thread.
    static void setApplicationKey(const Key& key);
    // The application key, or nothing while none has been set. Any thread.
    static std::optional<Key> applicationKey();

    // The raw block cipher over `n` words in place (n >= 2; smaller blocks are left alone).
    static void encipherWords(uint32_t* words, size_t n, const Key& key);
    static void decipherWords(uint32_t* words, size_t n, const Key& key);
};

}  // namespace engine
