#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace engine {

// A whole sound decoded to interleaved signed 16-bit samples.
struct DecodedSound {
    std::vector<int16_t> samples;
    int channels = 0;
    int sampleRate = 0;

    // Length in seconds.
    float duration() const;
};

// Decodes the Ogg Vorbis file held in `bytes` into `out`; on failure returns false and says why in `error`.
// Any thread.
bool decodeOggVorbis(const std::string& bytes, DecodedSound& out, std::string& error);

}  // namespace engine
