#pragma once

#include <cstdint>
#include <string>

// Compression of the server's whole replies: one zlib stream per message, as the client inflates them.
// libdeflate does whole buffers in a fraction of zlib's time at the same level and ratio; zlib stays for the
// streams (inflating what clients send). Any thread.
namespace ReplyCompression {

// `text` as one zlib stream at `level` (0 stores, 1 is fastest, 9 smallest; levels above 9 are libdeflate's
// slower, smaller ones, up to 12); a text under 1 KB is stored at any level (compressing it would cost
// many times more than writing its few hundred bytes). Empty only when memory runs out.
std::string compress(const std::string& text, int level);
// `text` deflated at `level` whatever its length (what a client sends: the game compresses every envelope).
std::string deflate(const std::string& text, int level);
// `text` as one zlib stream of stored (uncompressed) blocks.
std::string stored(const std::string& text);
// The same through zlib, for comparison in benchmarks.
std::string compressWithZlib(const std::string& text, int level);

// The end of many replies compressed once: the raw deflate blocks of `text` as the last blocks of a stream,
// with the text's Adler-32 and length, so that each reply compresses only what comes before it.
struct Ending {
    std::string blocks;
    uint32_t adler = 1;
    uint32_t length = 0;
};
// `text` (less than 4 GB) as an ending at `level` (1 to 12).
Ending compressEnding(const std::string& text, int level);
// One zlib stream of `head` followed by the text of `ending`: the head goes in stored blocks (it is a few
// hundred bytes: compressing it would cost more than it saves), the ending as it was compressed.
std::string joinEnding(const std::string& head, const Ending& ending);

}  // namespace ReplyCompression
