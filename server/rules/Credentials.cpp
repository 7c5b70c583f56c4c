/*
 * Generates, digests, compares and recognises secrets, with OpenSSL doing the cryptography. Both
 * newSecret and digest return an empty string on failure, so callers have to test for it.
 */
#include "server/rules/Credentials.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace Credentials {

namespace {

// The high half of each byte comes first, so 0x0a becomes "0a".
std::string hex(const unsigned char* bytes, size_t count) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(count * 2);
    for (size_t i = 0; i < count; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

std::string newSecret() {
    unsigned char bytes[16];
    if (RAND_bytes(bytes, sizeof bytes) != 1) return {};
    return hex(bytes, sizeof bytes);
}

std::string digest(const std::string& text) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text.data(), text.size(), out, &length, EVP_sha256(), nullptr) != 1) return {};
    return hex(out, length);
}

bool equalInConstantTime(const std::string& a, const std::string& b) {
    // CRYPTO_memcmp reads the same number of bytes from both texts, so unequal lengths must be
    // turned away first.
    if (a.size() != b.size()) return false;
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

bool looksLikeSecret(const std::string& text) {
    // 32 digits are the 16 bytes of newSecret.
    if (text.size() != 32) return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace Credentials
