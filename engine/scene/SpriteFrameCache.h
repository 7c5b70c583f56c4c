#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace engine {

class SpriteFrame;

// The frames of every loaded atlas, by frame name ("img/skin_3.png"). Main thread only.
class SpriteFrameCache {
public:
    // The process-wide cache.
    static SpriteFrameCache* getInstance();

    // Loads an atlas file (JSON: texture, size, frames; found through the search paths) and adds its
    // frames, replacing frames of the same name. False, with a log line naming the file and the problem,
    // when the file is missing or malformed; frames with a bad rectangle are skipped one by one (logged).
    bool addSpriteFramesWithFile(const std::string& atlasFile);
    // Starts decoding the texture of an atlas file on a worker (see TextureCache::preloadImage), so that
    // adding its frames later waits only for what is left. Nothing happens for a missing or malformed atlas.
    void preloadTexture(const std::string& atlasFile);
    // The same, from the atlas text; `atlasPath` is the atlas file's resolved path (the texture is looked
    // up next to it).
    bool addSpriteFramesWithText(const std::string& text, const std::string& atlasPath);
    // Adds or replaces one frame (retained).
    void addSpriteFrame(SpriteFrame* frame, const std::string& name);
    // Borrowed; null when no frame has that name.
    SpriteFrame* getSpriteFrameByName(const std::string& name) const;
    bool isSpriteFramesWithFileLoaded(const std::string& atlasFile) const;
    // Every frame name, in ascending order.
    std::vector<std::string> getSpriteFrameNames() const;
    // Forgets every frame and loaded atlas.
    void removeSpriteFrames();

private:
    SpriteFrameCache() = default;
    std::map<std::string, SpriteFrame*> _frames;  // retained
    std::set<std::string> _loadedFiles;
};

}  // namespace engine
