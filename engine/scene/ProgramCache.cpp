/*
 * Hands out shader programs by name and keeps one reference to each program it stores. A lookup
 * tries the map first, then builds one of the two built-in programs from the GLSL text below and
 * stores it, so later lookups of that name get the same object. A program added under a built-in
 * name is therefore found first and takes its place until the map is cleared.
 */
#include "engine/scene/ProgramCache.h"

#include "engine/scene/ShaderProgram.h"

namespace engine {

namespace {

const char kVertex[] = R"(
attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
uniform mat4 u_projection;
varying vec2 v_texCoord;
varying vec4 v_color;

void main() {
    gl_Position = u_projection * a_position;
    v_texCoord = a_texCoord;
    v_color = a_color;
}
)";

const char kNormalFragment[] = R"(
precision mediump float;
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;

void main() {
    gl_FragColor = v_color * texture2D(u_texture, v_texCoord);
}
)";

// Colours are premultiplied by alpha, so the grey of the premultiplied colour stays premultiplied.
const char kGreyFragment[] = R"(
precision mediump float;
varying vec2 v_texCoord;
varying vec4 v_color;
uniform sampler2D u_texture;

void main() {
    vec4 color = v_color * texture2D(u_texture, v_texCoord);
    float grey = dot(color.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = vec4(grey, grey, grey, color.a);
}
)";

}  // namespace

ProgramCache* ProgramCache::getInstance() {
    // The destructor is deleted, so the instance is held through a pointer and lives until the
    // process ends.
    static ProgramCache* cache = new ProgramCache();
    return cache;
}

const char* ProgramCache::positionTextureColorVertexShader() {
    return kVertex;
}
const char* ProgramCache::positionTextureColorFragmentShader() {
    return kNormalFragment;
}
const char* ProgramCache::positionTextureColorGreyFragmentShader() {
    return kGreyFragment;
}

void ProgramCache::addProgram(ShaderProgram* program, const std::string& name) {
    if (!program) return;
    auto [it, inserted] = _programs.emplace(name, program);
    if (!inserted) {
        // Adding the same program again must stop here: the release below could drop its last
        // reference just before the retain.
        if (it->second == program) return;
        it->second->release();
        it->second = program;
    }
    program->retain();
}

ShaderProgram* ProgramCache::getProgram(const std::string& name) {
    auto it = _programs.find(name);
    if (it != _programs.end()) return it->second;
    const char* fragment = nullptr;
    if (name == kPositionTextureColor) fragment = kNormalFragment;
    if (name == kPositionTextureColorGrey) fragment = kGreyFragment;
    if (!fragment) return nullptr;
    ShaderProgram* program = ShaderProgram::createWithSources(kVertex, fragment);
    // A failed build gives null, which addProgram() ignores, so nothing is cached and the next
    // request tries again.
    addProgram(program, name);
    return program;
}

void ProgramCache::clear() {
    // Gives back only the map's references; a program still retained elsewhere, for example by a
    // ProgramState, survives.
    for (auto& [name, program] : _programs) program->release();
    _programs.clear();
}

}  // namespace engine
