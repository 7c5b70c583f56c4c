/*
 * Turns encoded images or raw pixels into textures holding four bytes per pixel. decode checks and
 * decodes without making a texture or logging, and reports failure as an error text with no
 * pixels. createWithDecoded turns that result into an autoreleased texture or logs the error;
 * createWithImageData runs the two in sequence.
 */
#include "engine/scene/Texture2D.h"

#include <algorithm>
#include <climits>
#include <cstring>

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

namespace {

// Twice the widest texture the game ships: a header claiming more is refused before anything is allocated.
constexpr int kMaxSide = 8192;

// Whether every chunk of a PNG lies within its bytes (stb allocates what a chunk claims before it reads it,
// so 128 bytes claiming a 2 GB chunk would cost 2 GB). Other formats pass.
bool pngChunksFit(const std::vector<uint8_t>& bytes) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) return true;
    size_t at = 8;
    // A chunk takes 4 bytes of length, 4 of type, its data and 4 of checksum, so at least 12. An
    // IHDR chunk with 13 bytes of data moves `at` from 8 to 33.
    while (bytes.size() - at >= 12) {
        const size_t length = size_t(bytes[at]) << 24 | size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 |
                              size_t(bytes[at + 3]);
        // Compared with what is left instead of added to `at`, so a huge claim cannot overflow;
        // the loop's condition keeps the subtraction from wrapping.
        if (length > bytes.size() - at - 12) return false;
        const bool last = std::memcmp(&bytes[at + 4], "IEND", 4) == 0;
        at += 12 + length;
        if (last) return true;
    }
    // The bytes ran out before an IEND chunk, which counts as cut short.
    return false;
}

}  // namespace

Texture2D::Decoded Texture2D::decode(const std::vector<uint8_t>& bytes) {
    Decoded image;
    // stb takes the length as an int, so anything longer could not be passed on.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        image.error = "no image data";
        return image;
    }
    if (!pngChunksFit(bytes)) {
        image.error = "the image is cut short (a chunk runs past its end)";
        return image;
    }
    int channels = 0;
    // Reads only the image's header, so an oversized picture is refused before its pixels are
    // decoded; a side of exactly 8192 passes. If the header cannot be read, the load below gets to
    // report the reason.
    if (stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.width, &image.height,
                              &channels) &&
        (image.width > kMaxSide || image.height > kMaxSide)) {
        image.error = "the image is larger than " + std::to_string(kMaxSide) + " pixels a side";
        image.width = image.height = 0;
        return image;
    }
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &image.width,
                                          &image.height, &channels, 4);
    if (!data) {
        image.error = std::string("cannot decode the image (") + stbi_failure_reason() + ")";
        image.width = image.height = 0;
        return image;
    }
    // Four channels were requested, so each pixel has four bytes whatever the file stores.
    image.rgba.assign(data, data + static_cast<size_t>(image.width) * image.height * 4);
    stbi_image_free(data);
    return image;
}

Texture2D* Texture2D::createWithDecoded(Decoded image, const std::string& path) {
    if (image.rgba.empty()) {
        log("texture %s: %s", path.c_str(), image.error.c_str());
        return nullptr;
    }
    auto* texture = new Texture2D(image.width, image.height, std::move(image.rgba), path);
    texture->autorelease();
    return texture;
}

Texture2D* Texture2D::createWithImageData(const std::vector<uint8_t>& bytes, const std::string& path) {
    return createWithDecoded(decode(bytes), path);
}

Texture2D* Texture2D::createWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    // The byte count must match exactly: 2 by 3 pixels need 24 bytes.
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
