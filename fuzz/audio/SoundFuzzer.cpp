// Sound files as downloaded content may replace them: any bytes decode to whole frames of samples or fail
// with a reason.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/audio/OggVorbis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::DecodedSound sound;
    std::string error;
    if (!engine::decodeOggVorbis(std::string(reinterpret_cast<const char*>(data), size), sound, error)) {
        if (error.empty()) std::abort();
        return 0;
    }
    if (sound.channels <= 0 || sound.sampleRate <= 0 || sound.samples.size() % sound.channels != 0) std::abort();
    return 0;
}
