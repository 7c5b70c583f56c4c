/*
 * Packs and unpacks whole strings with zlib, one chunk at a time. Compression gives the complete
 * stream or nothing, while inflation keeps what it got, so its caller can't tell a cut stream from
 * a whole one.
 */
#include "protocol/ZlibText.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// Output is produced in chunks of this size.
constexpr size_t kChunkBytes = 1024;

}  // namespace

std::string ZlibText::compress(const std::string& text, int level) {
    if (text.size() > UINT_MAX) return {};
    z_stream stream;
    // Zeroed allocator fields make zlib use its own.
    std::memset(&stream, 0, sizeof stream);
    if (deflateInit(&stream, level) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    std::string out;
    char chunk[kChunkBytes];
    int status = Z_OK;
    // Z_OK means more output is waiting; Z_STREAM_END ends the loop.
    while (status == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = deflate(&stream, Z_FINISH);
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    const bool finished = status == Z_STREAM_END;
    // deflateEnd comes first in the test so that it also frees the state after a failure.
    if (deflateEnd(&stream) != Z_OK || !finished) return {};
    return out;
}

std::string ZlibText::inflate(const char* bytes, size_t length) {
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes));
    // More input than one call takes cannot inflate within the cap anyway.
    stream.avail_in = static_cast<uInt>(std::min<size_t>(length, UINT_MAX));
    std::string out;
    char chunk[kChunkBytes];
    int status = Z_OK;
    while (status == Z_OK && out.size() < ZlibText::kMaxInflatedBytes) {
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        // Shrinks the last chunk so the output can't pass the cap.
        stream.avail_out = static_cast<uInt>(std::min(sizeof chunk, ZlibText::kMaxInflatedBytes - out.size()));
        const uInt offered = stream.avail_out;
        // The z_stream argument selects zlib's inflate, not this function.
        status = inflate(&stream, Z_NO_FLUSH);
        out.append(chunk, offered - stream.avail_out);
    }
    inflateEnd(&stream);
    return out;
}
