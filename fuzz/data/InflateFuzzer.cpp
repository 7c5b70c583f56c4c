// Inflation of channel messages and local run files.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/util/Utils.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text = Utils::decompress_string(reinterpret_cast<const char*>(data), size);
    if (text.size() > (16u << 20)) std::abort();
    // What came out compresses into a stream that inflates to exactly it.
    if (text.size() <= (64u << 10)) {
        const std::string packed = Utils::compress_string(text, 6);
        if (Utils::decompress_string(packed.data(), packed.size()) != text) std::abort();
    }
    return 0;
}
