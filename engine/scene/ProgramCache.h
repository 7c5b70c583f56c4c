#pragma once

#include <map>
#include <string>

namespace engine {

class ShaderProgram;

// The process-wide catalogue of shader programs by name, with the engine's built-in programs. Main thread
// only.
class ProgramCache {
public:
    // The default program of sprites, labels and draw nodes: texture times vertex colour.
    static constexpr const char* kPositionTextureColor = "position_texture_color";
    // The same drawn in grey (the luminance of texture times colour), for disabled widgets.
    static constexpr const char* kPositionTextureColorGrey = "position_texture_color_grey";

    // The one cache, created on first use.
    static ProgramCache* getInstance();

    // The built-in vertex shader: position, texture coordinate and colour, positions already in world points
    // (no model-view matrix), projected by `u_projection`.
    static const char* positionTextureColorVertexShader();
    // The built-in fragment shaders of the two programs above.
    static const char* positionTextureColorFragmentShader();
    static const char* positionTextureColorGreyFragmentShader();

    // Stores `program` (retained) under `name`, replacing (and releasing) what was there.
    void addProgram(ShaderProgram* program, const std::string& name);
    // The program called `name` (borrowed), or null. The built-in names are built on first request.
    ShaderProgram* getProgram(const std::string& name);
    // Releases every program (built-in ones are rebuilt on request).
    void clear();

private:
    ProgramCache() = default;
    ~ProgramCache() = delete;

    std::map<std::string, ShaderProgram*> _programs;
};

}  // namespace engine
