#include "server/pipeline/ReplyCompression.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>

#include "protocol/ZlibText.h"

namespace {

constexpr int kMaxLevel = 12;
// Replies shorter than this go in stored blocks: deflate costs 50 to 90 thousand instructions for such a text
// (libdeflate sets up its tables and codes per call) to save at most a few hundred bytes.
constexpr size_t kStoredBelow = 1024;
constexpr size_t kMaxStored = 65535;

// The zlib header: deflate with a 32 KB window, no dictionary (0x7801 is a multiple of 31).
void appendHeader(std::string& out) {
    out += '\x78';
    out += '\x01';
}

// `text` as stored deflate blocks (the header bits in a byte of their own, then the length and its
// complement, low byte first); `last` marks the last block of the stream.
void appendStored(std::string& out, const std::string& text, bool last) {
    size_t at = 0;
    do {
        const size_t n = std::min(kMaxStored, text.size() - at);
        const bool final = last && at + n == text.size();
        out += final ? '\x01' : '\x00';
        out += static_cast<char>(n & 0xff);
        out += static_cast<char>(n >> 8);
        out += static_cast<char>(~n & 0xff);
        out += static_cast<char>((~n >> 8) & 0xff);
        out.append(text, at, n);
        at += n;
    } while (at < text.size());
}

uLong adlerOf(const std::string& text) {
    return adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size());
}

void appendAdler(std::string& out, uLong adler) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((adler >> shift) & 0xff);
}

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

// The calling thread's compressor of `level`.
libdeflate_compressor* compressorAt(int level) {
    thread_local Compressors compressors;
    return compressors.at(level);
}

}  // namespace

namespace ReplyCompression {

std::string compress(const std::string& text, int level) {
    if (text.size() < kStoredBelow) return stored(text);
    return deflate(text, level);
}

std::string deflate(const std::string& text, int level) {
    if (level <= 0) return compressWithZlib(text, 0);
    if (level > kMaxLevel) level = kMaxLevel;
    libdeflate_compressor* compressor = compressorAt(level);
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
    Ending ending;
    ending.length = static_cast<uint32_t>(text.size());
    ending.adler = static_cast<uint32_t>(
        adler32_z(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(text.data()), text.size()));
    libdeflate_compressor* compressor = compressorAt(level);
    if (!compressor) return {};
    ending.blocks.resize(libdeflate_deflate_compress_bound(compressor, text.size()));
    ending.blocks.resize(libdeflate_deflate_compress(compressor, text.data(), text.size(),
                                                     ending.blocks.data(), ending.blocks.size()));
    if (ending.blocks.empty()) return {};
    return ending;
}

std::string stored(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 5 * (text.size() / kMaxStored + 1) + 6);
    appendHeader(out);
    appendStored(out, text, true);
    appendAdler(out, adlerOf(text));
    return out;
}

std::string joinEnding(const std::string& head, const Ending& ending) {
    std::string out;
    out.reserve(head.size() + 5 * (head.size() / kMaxStored + 1) + ending.blocks.size() + 6);
    appendHeader(out);
    // None of the head's blocks is the last: the ending's are.
    appendStored(out, head, false);
    out += ending.blocks;
    appendAdler(out, adler32_combine(adlerOf(head), ending.adler, static_cast<z_off_t>(ending.length)));
    return out;
}

}  // namespace ReplyCompression
