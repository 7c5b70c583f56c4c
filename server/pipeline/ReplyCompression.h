#pragma once

#include <string>

// Compression of the server's whole replies: one zlib stream per message, as the client inflates them.
// libdeflate does whole buffers in a fraction of zlib's time at the same level and ratio; zlib stays for the
// streams (inflating what clients send). Any thread.
namespace ReplyCompression {

// `text` as one zlib stream at `level` (0 stores, 1 is fastest, 9 smallest; levels above 9 are libdeflate's
// slower, smaller ones, up to 12). Empty only when memory runs out.
std::string compress(const std::string& text, int level);
// The same through zlib, for comparison in benchmarks.
std::string compressWithZlib(const std::string& text, int level);

}  // namespace ReplyCompression
