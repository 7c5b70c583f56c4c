// Image files as downloaded content may replace them: any bytes decode to a whole RGBA image or to nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/Texture2D.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    if (engine::Texture2D* texture = engine::Texture2D::createWithImageData(bytes, "fuzz.png")) {
        const auto wide = static_cast<size_t>(texture->getPixelsWide());
        const auto high = static_cast<size_t>(texture->getPixelsHigh());
        if (wide == 0 || high == 0 || texture->getPixels().size() != wide * high * 4) std::abort();
    }
    engine::AutoreleasePool::shared().drain();
    return 0;
}
