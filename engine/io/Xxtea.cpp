/*
 * Encrypts byte strings with XXTEA by way of 32-bit words. encrypt packs the bytes, appends their
 * length and enciphers the block in place; decrypt runs the rounds backwards and uses the
 * recovered length to cut off the padding. The application key is separate state behind a mutex,
 * and the cipher functions take their key as an argument.
 */
#include "engine/io/Xxtea.h"

#include <mutex>
#include <vector>

namespace engine {

namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;

std::array<uint32_t, 4> keyWords(const Xxtea::Key& key) {
    std::array<uint32_t, 4> k{};
    for (size_t i = 0; i < 16; ++i) k[i / 4] |= uint32_t(key[i]) << (8 * (i % 4));
    return k;
}

uint32_t mix(uint32_t y, uint32_t z, uint32_t sum, size_t p, uint32_t e, const std::array<uint32_t, 4>& k) {
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

std::vector<uint32_t> toWords(std::string_view bytes) {
    std::vector<uint32_t> words((bytes.size() + 3) / 4, 0);
    // The cast through uint8_t stops a negative char from being sign-extended, which would set the
    // bits of the other bytes in the word.
    for (size_t i = 0; i < bytes.size(); ++i) words[i / 4] |= uint32_t(uint8_t(bytes[i])) << (8 * (i % 4));
    return words;
}

std::string toBytes(const std::vector<uint32_t>& words, size_t count) {
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i) bytes[i] = char((words[i / 4] >> (8 * (i % 4))) & 0xFF);
    return bytes;
}

std::mutex& keyMutex() {
    static std::mutex mutex;
    return mutex;
}

std::optional<Xxtea::Key>& storedKey() {
    static std::optional<Xxtea::Key> key;
    return key;
}

}  // namespace

void Xxtea::setApplicationKey(const Key& key) {
    std::lock_guard<std::mutex> lock(keyMutex());
    storedKey() = key;
}

std::optional<Xxtea::Key> Xxtea::applicationKey() {
    std::lock_guard<std::mutex> lock(keyMutex());
    return storedKey();
}

Xxtea::Key Xxtea::keyFromString(std::string_view text) {
    Key key{};
    for (size_t i = 0; i < key.size() && i < text.size(); ++i) key[i] = uint8_t(text[i]);
    return key;
}

void Xxtea::encipherWords(uint32_t* v, size_t n, const Key& key) {
    if (n < 2) return;
    const auto k = keyWords(key);
    // Small blocks get more rounds: 2 words give 6 + 26 = 32, and more than 52 words give 6.
    uint32_t rounds = 6 + uint32_t(52 / n);
    uint32_t sum = 0;
    uint32_t z = v[n - 1];
    while (rounds-- > 0) {
        sum += kDelta;
        const uint32_t e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            const uint32_t y = v[p + 1];
            z = v[p] += mix(y, z, sum, p, e, k);
        }
        // The last word wraps round to v[0], which this round has already changed; decipherWords
        // therefore has to undo this word first.
        const uint32_t y = v[0];
        z = v[n - 1] += mix(y, z, sum, p, e, k);
    }
}

void Xxtea::decipherWords(uint32_t* v, size_t n, const Key& key) {
    if (n < 2) return;
    const auto k = keyWords(key);
    uint32_t rounds = 6 + uint32_t(52 / n);
    // This is the value sum reaches at the end of encipherWords, with the same wrap at 32 bits.
    uint32_t sum = rounds * kDelta;
    uint32_t y = v[0];
    while (rounds-- > 0) {
        const uint32_t e = (sum >> 2) & 3;
        size_t p = n - 1;
        for (; p > 0; --p) {
            const uint32_t z = v[p - 1];
            y = v[p] -= mix(y, z, sum, p, e, k);
        }
        const uint32_t z = v[n - 1];
        y = v[0] -= mix(y, z, sum, p, e, k);
        sum -= kDelta;
    }
}

std::string Xxtea::encrypt(std::string_view plain, const Key& key) {
    if (plain.empty()) return {};
    std::vector<uint32_t> words = toWords(plain);
    words.push_back(uint32_t(plain.size()));
    encipherWords(words.data(), words.size(), key);
    return toBytes(words, words.size() * 4);
}

std::optional<std::string> Xxtea::decrypt(std::string_view cipher, const Key& key) {
    std::vector<uint32_t> words = toWords(cipher);
    const size_t n = words.size();
    if (n < 2) return std::nullopt;
    decipherWords(words.data(), n, key);
    const uint64_t length = words[n - 1];
    // The length must fall in the last data word. With n = 3 it may be 5 to 8; 64-bit arithmetic
    // keeps length + 7 from wrapping.
    if (length + 7 < 4 * uint64_t(n) || length > 4 * uint64_t(n) - 4) return std::nullopt;
    return toBytes(words, size_t(length));
}

}  // namespace engine
