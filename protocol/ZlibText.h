#pragma once

#include <cstddef>
#include <string>

// zlib streams of texts, as the game writes its run files and both sides send channel messages. Any thread.
namespace ZlibText {

// Inflation stops here: a hostile message or file cannot make us hold more than this.
constexpr size_t kMaxInflatedBytes = 4 * 1024 * 1024;

// One zlib stream of `text` at compression `level`; empty when the compressor fails.
std::string compress(const std::string& text, int level);
// Inflates one zlib stream of `length` bytes at `bytes`; what was produced before an error, capped at
// kMaxInflatedBytes.
std::string inflate(const char* bytes, size_t length);

}  // namespace ZlibText
