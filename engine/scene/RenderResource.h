#pragma once

namespace engine {

// What a rendering backend keeps for one engine object (a texture, a shader program): deleting it frees the
// backend's copy. Owned by the object it belongs to. Main thread only.
class RenderResource {
public:
    virtual ~RenderResource() = default;
};

}  // namespace engine
