// The text transformations of stored and transmitted data: XXTEA under the application key, and zlib.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/io/Base64.h"
#include "engine/io/Xxtea.h"
#include "game/util/Utils.h"

namespace {

// Inflation stops here: a hostile message or file cannot make us hold more than this.
constexpr size_t kMaxInflatedBytes = 4 * 1024 * 1024;
// Output is produced in chunks of this size.
constexpr size_t kChunkBytes = 1024;

// Both callers turn a missing key into an empty result; the static flag limits the warning to once
// per run.
std::optional<engine::Xxtea::Key> sharedKey() {
    auto key = engine::Xxtea::applicationKey();
    if (!key) {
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
    // Encryption yields raw bytes, so Base64 comes last here and is undone first in xxTeaDecrypt.
    return engine::Base64::encode(engine::Xxtea::encrypt(text, *key));
}

std::string Utils::xxTeaDecrypt(const std::string& text) {
    if (text.empty()) return {};
    const auto key = sharedKey();
    if (!key) return {};
    const auto bytes = engine::Base64::decode(text);
    if (!bytes || bytes->empty()) return {};
    const auto plain = engine::Xxtea::decrypt(*bytes, *key);
    if (!plain) return {};
    // With no zero byte, find returns npos and substr keeps the whole text.
    return plain->substr(0, plain->find('\0'));
}

std::string Utils::compress_string(const std::string& text, int level) {
    // avail_in is an unsigned int, so the cast below would cut a longer length.
    if (text.size() > UINT_MAX) return {};
    z_stream stream;
    // Zeroed allocator fields make zlib use its own memory functions.
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, level) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    std::string out;
    char chunk[kChunkBytes];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        // All input is supplied at once, so Z_FINISH is passed from the first call; Z_OK then
        // means that more output waits for another chunk.
        status = deflate(&stream, Z_FINISH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    const bool finished = status == Z_STREAM_END;
    // deflateEnd stands first in the condition so that it runs, and frees the stream, even when
    // compression did not finish.
    if (deflateEnd(&stream) != Z_OK || !finished) return {};
    return out;
}

std::string Utils::decompress_string(const char* bytes, size_t length) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    // More input than one call takes cannot inflate within the cap anyway.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
    std::string out;
    char chunk[kChunkBytes];
    int status = Z_OK;
    // A truncated stream ends the loop too: once the input runs out, inflate makes no progress and
    // returns Z_BUF_ERROR, and the output so far is kept.
    while (status == Z_OK && out.size() < kMaxInflatedBytes) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = static_cast<uInt>(std::min(sizeof chunk, kMaxInflatedBytes - out.size()));
        // The space offered can be smaller than the chunk near the cap, so the bytes produced are
        // counted from this value.
        const uInt offered = stream.avail_out;
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, offered - stream.avail_out);
    }
    inflateEnd(&stream);
    return out;
}
