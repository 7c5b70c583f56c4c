#include "server/pipeline/ReplyCompression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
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

Ending compressEnding(const std::string& text, int level) {
    level = std::clamp(level, 1, kMaxLevel);
    thread_local Compressors compressors;
    Ending ending;
    ending.length = static_cast<uint32_t>(text.size());
    ending.adler = static_cast<uint32_t>(
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()));
    libdeflate_compressor* compressor = compressors.at(level);
    if (!compressor) return {};
    ending.blocks.resize(libdeflate_deflate_compress_bound(compressor, text.size()));
    ending.blocks.resize(libdeflate_deflate_compress(compressor, text.data(), text.size(),
                                                     ending.blocks.data(), ending.blocks.size()));
    if (ending.blocks.empty()) return {};
    return ending;
}

std::string joinEnding(const std::string& head, const Ending& ending) {
    constexpr size_t kMaxStored = 65535;
    std::string out;
    out.reserve(2 + head.size() + 5 * (head.size() / kMaxStored + 1) + ending.blocks.size() + 4);
    // The zlib header: deflate with a 32 KB window, no dictionary (0x7801 is a multiple of 31).
    out += '\x78';
    out += '\x01';
    // Stored blocks, none the last: the header bits in a byte of their own, then the length and its
    // complement, low byte first.
    for (size_t at = 0; at < head.size(); at += kMaxStored) {
        const size_t n = std::min(kMaxStored, head.size() - at);
        out += '\x00';
        out += static_cast<char>(n & 0xff);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xff);
        out += static_cast<char>((~n >> 8) & 0xff);
        out.append(head, at, n);
    }
    out += ending.blocks;
    const uLong headAdler =
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(head.data()), head.size());
    const uLong whole = adler32_combine(headAdler, ending.adler, static_cast<z_off_t>(ending.length));
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((whole >> shift) & 0xff);
    return out;
}

}  // namespace ReplyCompression
