#include "engine/audio/OggVorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace engine {

namespace {

// Reading position inside the file's bytes, for libvorbisfile's callbacks.
struct MemoryFile {
    const std::string* bytes;
    size_t offset = 0;
};

size_t readMemory(void* destination, size_t size, size_t count, void* source) {
    auto* file = static_cast<MemoryFile*>(source);
    if (size == 0) return 0;
    size_t left = file->bytes->size() - file->offset;
    size_t items = std::min(count, left / size);
    std::memcpy(destination, file->bytes->data() + file->offset, items * size);
    file->offset += items * size;
    return items;
}

}  // namespace

float DecodedSound::duration() const {
    if (channels <= 0 || sampleRate <= 0) return 0.0f;
    return static_cast<float>(samples.size() / channels) / static_cast<float>(sampleRate);
}

bool decodeOggVorbis(const std::string& bytes, DecodedSound& out, std::string& error) {
    MemoryFile file{&bytes};
    // Read as a stream (no seek callback): the whole file is decoded in order anyway, and a file cut short
    // still gives the samples before the cut.
    ov_callbacks callbacks{readMemory, nullptr, nullptr, nullptr};
    OggVorbis_File vorbis;
    if (ov_open_callbacks(&file, &vorbis, nullptr, 0, callbacks) != 0) {
        error = "not an Ogg Vorbis file";
        return false;
    }
    vorbis_info* info = ov_info(&vorbis, -1);
    if (!info || info->channels < 1 || info->channels > 2) {
        ov_clear(&vorbis);
        error = "only mono and stereo sounds are supported";
        return false;
    }
    out.channels = info->channels;
    out.sampleRate = static_cast<int>(info->rate);
    out.samples.clear();
    char chunk[16384];
    int section = 0;
    for (;;) {
        long got = ov_read(&vorbis, chunk, sizeof chunk, 0, 2, 1, &section);
        if (got == 0) break;
        if (got < 0) {
            if (got == OV_HOLE) continue;  // a gap in the stream: keep what follows
            ov_clear(&vorbis);
            error = "damaged Ogg Vorbis data";
            return false;
        }
        size_t count = static_cast<size_t>(got) / sizeof(int16_t);
        size_t at = out.samples.size();
        out.samples.resize(at + count);
        std::memcpy(out.samples.data() + at, chunk, count * sizeof(int16_t));
    }
    ov_clear(&vorbis);
    if (out.samples.empty()) {
        error = "the sound holds no samples";
        return false;
    }
    return true;
}

}  // namespace engine
