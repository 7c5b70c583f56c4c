#pragma once

#include <cstddef>
#include <string>

// Channel messages as the server reads them: exactly one complete zlib stream and nothing after it.
namespace MessageCodec {

// Why a message was refused.
enum class Refusal { None, NotZlib, Truncated, TrailingBytes, TooLarge };

// Inflates `bytes` into `out` (at most `maxBytes`); anything but one whole stream ending at the last byte
// is refused and leaves `out` empty.
Refusal inflate(const char* bytes, size_t length, size_t maxBytes, std::string& out);
// A short reason for the log.
const char* describe(Refusal refusal);

}  // namespace MessageCodec
