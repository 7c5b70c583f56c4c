/*
 * Reads JSON atlases and keeps their frames by name, holding a reference to each. Loading by file
 * resolves the path, reads the text and passes both to the text loader, which checks the
 * document's outer structure, loads the texture and then adds the frames one at a time. Preloading
 * follows the same route only as far as the texture's name, which it hands to the texture cache.
 */
#include "engine/scene/SpriteFrameCache.h"

#include <rapidjson/document.h>

#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/io/JsonDepth.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture2D.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

// The folder part of a path, with its trailing slash ("" for a bare name).
std::string folderOf(const std::string& path) {
    // For "img/ui.json" the last slash is at index 3, so the first four characters, "img/", are
    // returned and a file name can be appended directly.
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Accepts exactly four numbers, taken as x, y, width and height. `rect` is written only after all
// four have passed, so a failure leaves it as it was.
bool readRect(const rapidjson::Value& value, Rect& rect) {
    if (!value.IsArray() || value.Size() != 4) return false;
    for (const auto& n : value.GetArray())
        if (!n.IsNumber()) return false;
    rect = Rect(value[0].GetFloat(), value[1].GetFloat(), value[2].GetFloat(), value[3].GetFloat());
    return true;
}

}  // namespace

SpriteFrameCache* SpriteFrameCache::getInstance() {
    // Never destroyed: what it holds stays valid for any code that runs while statics are torn down.
    static auto* cache = new SpriteFrameCache();
    return cache;
}

bool SpriteFrameCache::addSpriteFramesWithFile(const std::string& atlasFile) {
    FileUtils* files = FileUtils::getInstance();
    std::string path = files->fullPathForFilename(atlasFile);
    if (path.empty()) {
        log("atlas %s: file not found", atlasFile.c_str());
        return false;
    }
    if (!addSpriteFramesWithText(files->getStringFromFile(path), path)) return false;
    // Recorded under the name the caller gave, not the resolved path, so
    // isSpriteFramesWithFileLoaded has to be asked with the same spelling.
    _loadedFiles.insert(atlasFile);
    return true;
}

// Gives up without a log line, as this is only a head start: loading the atlas itself reports a
// missing file or bad JSON.
void SpriteFrameCache::preloadTexture(const std::string& atlasFile) {
    FileUtils* files = FileUtils::getInstance();
    const std::string path = files->fullPathForFilename(atlasFile);
    if (path.empty()) return;
    const std::string text = files->getStringFromFile(path);
    rapidjson::Document doc;
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError() || !doc.IsObject()) return;
    auto textureName = doc.FindMember("texture");
    if (textureName == doc.MemberEnd() || !textureName->value.IsString()) return;
    const std::string textureFile = textureName->value.GetString();
    if (textureFile.empty() || textureFile[0] == '/' || textureFile.find("..") != std::string::npos) return;
    // The path is joined just as in addSpriteFramesWithText, so both ask the texture cache for the
    // same image.
    TextureCache::getInstance()->preloadImage(folderOf(path) + textureFile);
}

// A fault in the outer structure or the texture returns false before any frame is added. A bad
// frame is only skipped, so the result can be true with some or even all frames left out.
bool SpriteFrameCache::addSpriteFramesWithText(const std::string& text, const std::string& atlasPath) {
    const char* file = atlasPath.c_str();
    rapidjson::Document doc;
    // Iterative parsing keeps deeply nested input off the call stack.
    doc.Parse<rapidjson::kParseIterativeFlag>(text.c_str(), text.size());
    if (doc.HasParseError()) {
        log("atlas %s: not valid JSON (error %d at offset %zu)", file, static_cast<int>(doc.GetParseError()),
            doc.GetErrorOffset());
        return false;
    }
    if (!doc.IsObject()) {
        log("atlas %s: the top level is not an object", file);
        return false;
    }
    // The iterative parser sets no limit on nesting, so the depth is measured on the finished
    // document.
    if (!jsonDepthWithin(doc, kMaxJsonDepth)) {
        log("atlas %s: nested deeper than %zu levels", file, kMaxJsonDepth);
        return false;
    }
    auto format = doc.FindMember("format");
    // IsInt also turns away 1.0 and the string "1"; only the integer 1 passes.
    if (format == doc.MemberEnd() || !format->value.IsInt() || format->value.GetInt() != 1) {
        log("atlas %s: missing or unknown \"format\" (expected 1)", file);
        return false;
    }
    auto textureName = doc.FindMember("texture");
    if (textureName == doc.MemberEnd() || !textureName->value.IsString() ||
        textureName->value.GetStringLength() == 0) {
        log("atlas %s: \"texture\" must name the sheet's image", file);
        return false;
    }
    auto frames = doc.FindMember("frames");
    if (frames == doc.MemberEnd() || !frames->value.IsObject()) {
        log("atlas %s: \"frames\" must be an object", file);
        return false;
    }
    std::string textureFile = textureName->value.GetString();
    // A leading slash is refused, and so is ".." anywhere, even in "a..b.png"; a name in a
    // subfolder, such as "sub/a.png", passes.
    if (textureFile[0] == '/' || textureFile.find("..") != std::string::npos) {
        log("atlas %s: \"texture\" must name a file next to the atlas", file);
        return false;
    }
    std::string texturePath = folderOf(atlasPath) + textureFile;
    Texture2D* texture = TextureCache::getInstance()->addImage(texturePath);
    if (!texture) {
        log("atlas %s: its texture %s cannot be loaded", file, texturePath.c_str());
        return false;
    }
    Rect bounds(0, 0, static_cast<float>(texture->getPixelsWide()),
                static_cast<float>(texture->getPixelsHigh()));
    for (const auto& entry : frames->value.GetObject()) {
        const char* name = entry.name.GetString();
        Rect rect;
        // HasMember has to come before the lookup, because RapidJSON's operator[] asserts when the
        // member is absent.
        bool ok =
            entry.value.IsObject() && entry.value.HasMember("rect") && readRect(entry.value["rect"], rect);
        // A frame may touch the texture's edges: in a texture 256 pixels wide, x 200 with width 56
        // ends at 256 and passes, while width 57 is skipped.
        if (!ok || rect.size.width <= 0 || rect.size.height <= 0 || rect.getMinX() < 0 ||
            rect.getMinY() < 0 || rect.getMaxX() > bounds.getMaxX() || rect.getMaxY() > bounds.getMaxY()) {
            log("atlas %s: frame %s has no valid \"rect\" inside the texture; skipped", file, name);
            continue;
        }
        addSpriteFrame(SpriteFrame::create(texture, rect), name);
    }
    return true;
}

void SpriteFrameCache::addSpriteFrame(SpriteFrame* frame, const std::string& name) {
    if (!frame) return;
    // Retained before the old entry is released, so adding the same frame again under its own name
    // cannot drop its last reference in between.
    frame->retain();
    auto found = _frames.find(name);
    if (found != _frames.end()) {
        found->second->release();
        found->second = frame;
    } else {
        _frames.emplace(name, frame);
    }
}

SpriteFrame* SpriteFrameCache::getSpriteFrameByName(const std::string& name) const {
    auto found = _frames.find(name);
    return found == _frames.end() ? nullptr : found->second;
}

bool SpriteFrameCache::isSpriteFramesWithFileLoaded(const std::string& atlasFile) const {
    return _loadedFiles.count(atlasFile) != 0;
}

std::vector<std::string> SpriteFrameCache::getSpriteFrameNames() const {
    std::vector<std::string> names;
    names.reserve(_frames.size());
    for (const auto& entry : _frames) names.push_back(entry.first);
    return names;
}

// Only the cache's own references go; a sprite that retained a frame keeps it. The file names are
// cleared too, so that no atlas is reported as loaded after its frames are gone.
void SpriteFrameCache::removeSpriteFrames() {
    for (auto& entry : _frames) entry.second->release();
    _frames.clear();
    _loadedFiles.clear();
}

}  // namespace engine
