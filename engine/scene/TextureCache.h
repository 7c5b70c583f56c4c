#pragma once

#include <future>
#include <map>
#include <string>

#include "engine/scene/Texture2D.h"

namespace engine {

// Textures by resolved file path, so every sprite of one image shares one texture. Main thread only.
class TextureCache {
public:
    // The process-wide cache.
    static TextureCache* getInstance();

    // The texture of `file` (found through the file search paths), loaded on first use; borrowed (the cache
    // holds it). Null, with a log line, when the file is missing or is not an image.
    Texture2D* addImage(const std::string& file);
    // Starts reading and decoding `file` on a worker thread, so that a later `addImage` of it only waits for
    // what is left (a launch decodes its atlases while the window opens). Does nothing for a missing file or
    // one already loaded or started.
    void preloadImage(const std::string& file);
    // How many preloads no `addImage` has taken yet.
    size_t pendingPreloads() const { return _pending.size(); }
    // The cached texture of `file`, or null; borrowed.
    Texture2D* getTextureForKey(const std::string& file) const;
    // Drops every texture the cache holds (textures still used elsewhere live on) and waits for and drops
    // the preloads not taken.
    void removeAllTextures();

private:
    TextureCache() = default;
    std::map<std::string, Texture2D*> _textures;  // retained, by full path
    std::map<std::string, std::future<Texture2D::Decoded>> _pending;  // by full path
};

}  // namespace engine
