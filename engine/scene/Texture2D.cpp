#include "engine/scene/Texture2D.h"

#include <climits>

#include "engine/base/Log.h"
#include "engine/scene/SceneHost.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#include <stb/stb_image.h>

namespace engine {

Texture2D::Texture2D(int width, int height, std::vector<uint8_t> pixels, std::string path)
    : _width(width), _height(height), _pixels(std::move(pixels)), _path(std::move(path)) {}

Texture2D::~Texture2D() = default;

Texture2D* Texture2D::createWithImageData(const std::vector<uint8_t>& bytes, const std::string& path) {
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        log("texture %s: no image data", path.c_str());
        return nullptr;
    }
    int width = 0, height = 0, channels = 0;
    stbi_uc* data =
        stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &width, &height, &channels, 4);
    if (!data) {
        log("texture %s: cannot decode the image (%s)", path.c_str(), stbi_failure_reason());
        return nullptr;
    }
    std::vector<uint8_t> pixels(data, data + static_cast<size_t>(width) * height * 4);
    stbi_image_free(data);
    auto* texture = new Texture2D(width, height, std::move(pixels), path);
    texture->autorelease();
    return texture;
}

Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) return nullptr;
    auto* texture = new Texture2D(width, height, std::move(rgba), "");
    texture->autorelease();
    return texture;
}

Size Texture2D::getContentSize() const {
    float scale = SceneHost::contentScaleFactor();
    if (scale <= 0.0f) scale = 1.0f;
    return {_width / scale, _height / scale};
}

}  // namespace engine
