#include "server/rules/MessageCodec.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

namespace {

// Caps up to this size take the fast path (its output buffer is that large, once per thread; only the pages
// an inflated message reaches are touched).
constexpr size_t kFastCap = 8 * 1024 * 1024;

// libdeflate inflates whole buffers two to three times as fast as zlib's stream; true when `bytes` is one
// whole zlib stream of at most `maxBytes` ending at the last byte. Anything else goes the zlib way, which
// also says why it is refused.
bool inflateWhole(const char* bytes, size_t length, size_t maxBytes, std::string& out) {
    struct Decompressor {
        libdeflate_decompressor* d = libdeflate_alloc_decompressor();
        ~Decompressor() { libdeflate_free_decompressor(d); }
    };
    thread_local Decompressor decompressor;
    // Left uninitialised.
    thread_local std::unique_ptr<char[]> buffer;
    thread_local size_t capacity = 0;
    if (!decompressor.d || maxBytes > kFastCap) return false;
    if (capacity < maxBytes) {
        buffer.reset(new char[maxBytes]);
        capacity = maxBytes;
    }
    size_t consumed = 0, produced = 0;
    if (libdeflate_zlib_decompress_ex(decompressor.d, bytes, length, buffer.get(), maxBytes, &consumed,
                                      &produced) != LIBDEFLATE_SUCCESS ||
        consumed != length)
        return false;
    out.assign(buffer.get(), produced);
    return true;
}

}  // namespace

namespace MessageCodec {

Refusal inflate(const char* bytes, size_t length, size_t maxBytes, std::string& out) {
    out.clear();
    if (length > 0 && inflateWhole(bytes, length, maxBytes, out)) return Refusal::None;
    if (length == 0 || length > UINT_MAX) return Refusal::NotZlib;
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return Refusal::NotZlib;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    stream.avail_in = static_cast<uInt>(length);
    char chunk[16 * 1024];
    int status = Z_OK;
    Refusal refusal = Refusal::None;
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = ::inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof chunk - stream.avail_out;
        if (out.size() + produced > maxBytes) {
            refusal = Refusal::TooLarge;
            break;
        }
        out.append(chunk, produced);
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            refusal = Refusal::Truncated;
            break;
        }
    }
    if (refusal == Refusal::None) {
        if (status != Z_STREAM_END) {
            refusal = out.empty() && stream.total_in < 2 ? Refusal::NotZlib : Refusal::Truncated;
            if (status == Z_DATA_ERROR || status == Z_NEED_DICT) refusal = Refusal::NotZlib;
        } else if (stream.avail_in != 0) {
            refusal = Refusal::TrailingBytes;
        }
    }
    inflateEnd(&stream);
    if (refusal != Refusal::None) out.clear();
    return refusal;
}

const char* describe(Refusal refusal) {
    switch (refusal) {
        case Refusal::None:
            return "accepted";
        case Refusal::NotZlib:
            return "not a zlib stream";
        case Refusal::Truncated:
            return "the zlib stream is cut short";
        case Refusal::TrailingBytes:
            return "bytes follow the zlib stream";
        case Refusal::TooLarge:
            return "inflates past the cap";
    }
    return "refused";
}

}  // namespace MessageCodec
