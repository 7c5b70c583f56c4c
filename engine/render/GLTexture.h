#pragma once

#include "engine/scene/RenderResource.h"

namespace engine {

class Texture2D;

// A texture's copy on the GPU, uploaded with its colours premultiplied by alpha. Kept on the `Texture2D` it
// was made from. Needs the GL context current. Main thread only.
class GLTexture : public RenderResource {
public:
    // The texture's GPU copy, uploaded (and kept on it) on first use; 0 when it has no pixels.
    static unsigned handleFor(Texture2D& texture);
    ~GLTexture() override;

private:
    GLTexture(unsigned handle, unsigned generation) : _handle(handle), _generation(generation) {}
    unsigned _handle;
    unsigned _generation;
};

}  // namespace engine
