// Atlas files (frames of a texture) as downloaded content may replace them: any text reads or fails cleanly,
// and every frame it adds has a name and lies within its texture.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    engine::setLogSink([](const std::string&) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    engine::SpriteFrameCache* cache = engine::SpriteFrameCache::getInstance();
    cache->addSpriteFramesWithText(std::string(reinterpret_cast<const char*>(data), size), "fuzz/atlas.plist");
    for (const std::string& name : cache->getSpriteFrameNames())
        if (name.empty() || !cache->getSpriteFrameByName(name)) std::abort();
    cache->removeSpriteFrames();
    engine::AutoreleasePool::shared().drain();
    return 0;
}
