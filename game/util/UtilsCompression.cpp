// The text transformations of stored and transmitted data: XXTEA under the application key, and zlib.
#include "engine/base/Log.h"
#include "engine/io/Base64.h"
#include "engine/io/Xxtea.h"
#include "game/util/Utils.h"
#include "protocol/ZlibText.h"

namespace {

// The key is asked for on each call and may be absent; both callers then return empty text.
std::optional<engine::Xxtea::Key> sharedKey() {
    auto key = engine::Xxtea::applicationKey();
    if (!key) {
        // The flag is static, so a missing key is logged once per process however many texts are
        // handled.
        static bool warned = false;
        if (!warned) engine::log("Protected data needs the shared key of the configuration; none is set");
        warned = true;
    }
    return key;
}

}  // namespace

std::string Utils::xxTeaEncrypt(const std::string& text) {
    if (text.empty()) return {};
    const auto key = sharedKey();
    if (!key) return {};
    // Encrypted bytes can hold zeros and unprintable values, so they travel as Base64.
    return engine::Base64::encode(engine::Xxtea::encrypt(text, *key));
}

std::string Utils::xxTeaDecrypt(const std::string& text) {
    if (text.empty()) return {};
    const auto key = sharedKey();
    if (!key) return {};
    const auto bytes = engine::Base64::decode(text);
    // Text that is not Base64, or that decodes to nothing, never reaches the cipher.
    if (!bytes || bytes->empty()) return {};
    const auto plain = engine::Xxtea::decrypt(*bytes, *key);
    if (!plain) return {};
    // Without a zero byte, find gives npos and substr keeps the whole text.
    return plain->substr(0, plain->find('\0'));
}

std::string Utils::compress_string(const std::string& text, int level) {
    return ZlibText::compress(text, level);
}

std::string Utils::decompress_string(const char* bytes, size_t length) {
    return ZlibText::inflate(bytes, length);
}
