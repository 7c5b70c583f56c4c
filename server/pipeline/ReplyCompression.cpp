#include "server/pipeline/ReplyCompression.h"

#include <libdeflate.h>

#include <array>

#include "protocol/ZlibText.h"

namespace {

constexpr int kMaxLevel = 12;

// One compressor per level and thread: a compressor holds its working tables and is not shared.
class Compressors {
public:
    ~Compressors() {
        for (libdeflate_compressor* compressor : _byLevel) {
            if (compressor) libdeflate_free_compressor(compressor);
        }
    }
    libdeflate_compressor* at(int level) {
        libdeflate_compressor*& compressor = _byLevel[static_cast<size_t>(level)];
        if (!compressor) compressor = libdeflate_alloc_compressor(level);
        return compressor;
    }

private:
    std::array<libdeflate_compressor*, kMaxLevel + 1> _byLevel{};
};

}  // namespace

namespace ReplyCompression {

std::string compress(const std::string& text, int level) {
    if (level <= 0) return compressWithZlib(text, 0);
    if (level > kMaxLevel) level = kMaxLevel;
    thread_local Compressors compressors;
    libdeflate_compressor* compressor = compressors.at(level);
    if (!compressor) return compressWithZlib(text, level > 9 ? 9 : level);
    std::string out(libdeflate_zlib_compress_bound(compressor, text.size()), '\0');
    const size_t written = libdeflate_zlib_compress(compressor, text.data(), text.size(), out.data(), out.size());
    out.resize(written);
    return out;
}

std::string compressWithZlib(const std::string& text, int level) {
    return ZlibText::compress(text, level > 9 ? 9 : level);
}

}  // namespace ReplyCompression
