#pragma once

#include <memory>
#include <string>

#include "engine/base/Ref.h"
#include "engine/scene/RenderResource.h"

namespace engine {

// A vertex and a fragment shader in GLSL ES 1.00 that draw together. Shaders see the engine's standard
// attributes `a_position` (vec4, world points), `a_texCoord` (vec2), `a_color` (vec4), the uniforms
// `u_projection` (mat4, world points to clip space), `u_texture` (sampler2D, the node's texture) and `u_time`
// (vec4: t/10, t, 2t, 4t seconds since start), `u_textureSize` (vec2, the texture in pixels), and pass
// `v_texCoord` and `v_color` on. Colours and texels
// are premultiplied by alpha (blending is ONE, ONE_MINUS_SRC_ALPHA). Main thread only.
class ShaderProgram : public Ref {
public:
    // A program of the two sources, checked by the director's renderer (a real backend compiles and links
    // it); autoreleased; null (reason logged) when it cannot be built.
    static ShaderProgram* createWithSources(const std::string& vertexSource,
                                            const std::string& fragmentSource);

    const std::string& getVertexSource() const { return _vertexSource; }
    const std::string& getFragmentSource() const { return _fragmentSource; }

    // The backend's compiled copy (borrowed), or null before it is built; owned by the program.
    RenderResource* getRenderResource() const { return _resource.get(); }
    void setRenderResource(std::unique_ptr<RenderResource> resource) { _resource = std::move(resource); }

private:
    ShaderProgram(std::string vertexSource, std::string fragmentSource)
        : _vertexSource(std::move(vertexSource)), _fragmentSource(std::move(fragmentSource)) {}

    std::string _vertexSource;
    std::string _fragmentSource;
    std::unique_ptr<RenderResource> _resource;
};

}  // namespace engine
