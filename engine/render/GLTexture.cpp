/*
 * Uploads a texture's pixels on first use and keeps the GL handle on the Texture2D, so later calls
 * return it directly. A handle from an earlier generation is replaced by a fresh upload.
 */
#include "engine/render/GLTexture.h"

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

#include "engine/render/GLGeneration.h"
#include "engine/scene/Texture2D.h"

namespace engine {

unsigned GLTexture::handleFor(Texture2D& texture) {
    auto* uploaded = dynamic_cast<GLTexture*>(texture.getRenderResource());
    if (uploaded && uploaded->_generation == currentGLGeneration()) return uploaded->_handle;
    const std::vector<uint8_t>& pixels = texture.getPixels();
    size_t count = static_cast<size_t>(texture.getPixelsWide()) * texture.getPixelsHigh();
    // Four bytes per pixel are needed; a shorter buffer would be read past its end.
    if (pixels.size() < count * 4) return 0;

    // Works on a copy, leaving the texture's own pixels unmultiplied for another upload.
    std::vector<uint8_t> premultiplied(pixels.begin(), pixels.begin() + count * 4);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = &premultiplied[i * 4];
        unsigned alpha = p[3];
        for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>((p[c] * alpha + 127) / 255);
    }

    GLuint handle = 0;
    glGenTextures(1, &handle);
    glBindTexture(GL_TEXTURE_2D, handle);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.getPixelsWide(), texture.getPixelsHigh(), 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, premultiplied.data());
    // No mipmaps are uploaded, so the minifying filter must be set: GL's default expects them and
    // would make the texture incomplete. Filter and wrap are read only at upload.
    GLint filter = texture.isLinearFilter() ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    GLint wrap = texture.isRepeat() ? GL_REPEAT : GL_CLAMP_TO_EDGE;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    texture.setRenderResource(std::unique_ptr<GLTexture>(new GLTexture(handle, currentGLGeneration())));
    return handle;
}

GLTexture::~GLTexture() {
    // A stale handle could name a different texture in the current context, so it is not deleted.
    if (_generation == currentGLGeneration()) glDeleteTextures(1, &_handle);
}

}  // namespace engine
