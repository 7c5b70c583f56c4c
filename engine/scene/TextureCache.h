#pragma once

#include <map>
#include <string>

namespace engine {

class Texture2D;

// Textures by resolved file path, so every sprite of one image shares one texture. Main thread only.
class TextureCache {
public:
    // The process-wide cache.
    static TextureCache* getInstance();

    // The texture of `file` (found through the file search paths), loaded on first use; borrowed (the cache
    // holds it). Null, with a log line, when the file is missing or is not an image.
    Texture2D* addImage(const std::string& file);
    // The cached texture of `file`, or null; borrowed.
    Texture2D* getTextureForKey(const std::string& file) const;
    // Drops every texture the cache holds (textures still used elsewhere live on).
    void removeAllTextures();

private:
    TextureCache() = default;
    std::map<std::string, Texture2D*> _textures;  // retained, by full path
};

}  // namespace engine
