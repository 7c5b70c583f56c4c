/*
 * Turns image names into shared textures, keyed by the full path the file search gives. A preload
 * stores a future under that path; the first addImage takes it out, makes the texture on the
 * calling thread and moves the path to the texture map. Without a preload, addImage reads and
 * decodes in place. Failed loads are not remembered.
 */
#include "engine/scene/TextureCache.h"

#include <fstream>
#include <iterator>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Texture2D.h"

namespace engine {

TextureCache* TextureCache::getInstance() {
    // Never destroyed: what it holds stays valid for any code that runs while statics are torn down.
    static auto* cache = new TextureCache();
    return cache;
}

Texture2D* TextureCache::addImage(const std::string& file) {
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(file);
    if (path.empty()) {
        log("texture %s: file not found", file.c_str());
        return nullptr;
    }
    auto found = _textures.find(path);
    if (found != _textures.end()) return found->second;
    Texture2D* texture = nullptr;
    auto preloaded = _pending.find(path);
    if (preloaded != _pending.end()) {
        // Blocks until the worker is done. get() empties the future, so the entry must go even
        // when decoding failed; a later addImage then reads the file again.
        texture = Texture2D::createWithDecoded(preloaded->second.get(), path);
        _pending.erase(preloaded);
    } else {
        texture = Texture2D::createWithImageData(files->getDataFromFile(path), path);
    }
    if (!texture) return nullptr;
    // The factories return autoreleased textures; this reference keeps the texture alive for the
    // map until removeAllTextures gives it back.
    texture->retain();
    _textures[path] = texture;
    return texture;
}

void TextureCache::preloadImage(const std::string& file) {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    if (path.empty() || !FileUtils::getInstance()->isFileExist(path) || _textures.count(path) ||
        _pending.count(path))
        return;
    // The path is captured by copy because the worker outlives this call.
    _pending.emplace(path, std::async(std::launch::async, [path] {
                         // The path is whole: the worker reads it directly, away from the search paths.
                         std::ifstream in(path, std::ios::binary);
                         std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                                    std::istreambuf_iterator<char>());
                         return Texture2D::decode(bytes);
                     }));
}

// Preloads are not consulted: a pending image gives null until addImage takes it.
Texture2D* TextureCache::getTextureForKey(const std::string& file) const {
    std::string path = FileUtils::getInstance()->fullPathForFilename(file);
    auto found = _textures.find(path);
    return found == _textures.end() ? nullptr : found->second;
}

void TextureCache::removeAllTextures() {
    for (auto& entry : _textures) entry.second->release();
    _textures.clear();
    _pending.clear();  // each future waits for its decoding as it goes
}

}  // namespace engine
