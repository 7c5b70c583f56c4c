#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"
#include "engine/scene/RenderResource.h"

namespace engine {

// A decoded image: its size and RGBA pixels, and a slot where the renderer keeps its own handle (a GPU
// texture) once it has uploaded the pixels. The null renderer never fills it. Main thread only.
class Texture2D : public Ref {
public:
    // Decodes an encoded image (PNG, JPEG, ...) into RGBA; null with a log line naming `path` when the bytes
    // are not an image. `path` names the texture in logs and caches. Autoreleased.
    static Texture2D* createWithImageData(const std::vector<uint8_t>& bytes, const std::string& path);

    // An image decoded to RGBA rows, top row first; no pixels when the bytes were not an image (`error` says
    // why).
    struct Decoded {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
        std::string error;
    };
    // Decodes an encoded image; touches nothing shared, so any thread may call it.
    static Decoded decode(const std::vector<uint8_t>& bytes);
    // The texture of a decoded image named `path`; null with a log line when decoding had failed.
    // Autoreleased.
    static Texture2D* createWithDecoded(Decoded image, const std::string& path);
    // Wraps RGBA pixels (width × height × 4 bytes, first row on top); null when the sizes disagree.
    // Autoreleased.
    static Texture2D* createWithPixels(int width, int height, std::vector<uint8_t> rgba);
    ~Texture2D() override;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // The size in points: pixels divided by the director's content scale factor.
    Size getContentSize() const;
    // RGBA rows, top row first. Empty after `releasePixels`.
    const std::vector<uint8_t>& getPixels() const { return _pixels; }
    // Lets a renderer drop the CPU copy once uploaded.
    void releasePixels() { std::vector<uint8_t>().swap(_pixels); }
    // The file the texture came from ("" for pixels made in memory).
    const std::string& getPath() const { return _path; }

    // Sampling: repeat instead of clamping at the edges (ropes), linear instead of nearest filtering.
    void setRepeat(bool repeat) { _repeat = repeat; }
    bool isRepeat() const { return _repeat; }
    void setLinearFilter(bool linear) { _linear = linear; }
    bool isLinearFilter() const { return _linear; }

    // The renderer's copy (a GPU texture); owned by the texture and freed with it.
    void setRenderResource(std::unique_ptr<RenderResource> resource) { _resource = std::move(resource); }
    RenderResource* getRenderResource() const { return _resource.get(); }

private:
    Texture2D(int width, int height, std::vector<uint8_t> pixels, std::string path);

    int _width;
    int _height;
    std::vector<uint8_t> _pixels;
    std::string _path;
    bool _repeat = false;
    bool _linear = true;
    std::unique_ptr<RenderResource> _resource;
};

}  // namespace engine
