/*
 * Pairs a retained shader program with a map holding one value per uniform name. Setters obtain
 * their entry through slot(), which finds or creates it and stamps its type, and then write the
 * value. Texture entries own a reference, given back when the entry changes type, is removed or
 * dies with the state.
 */
#include "engine/scene/ProgramState.h"

#include "engine/scene/ShaderProgram.h"
#include "engine/scene/Texture2D.h"

namespace engine {

ProgramState* ProgramState::create(ShaderProgram* program) {
    if (!program) return nullptr;
    auto* state = new ProgramState(program);
    state->autorelease();
    return state;
}

ProgramState::ProgramState(ShaderProgram* program) : _program(program) {
    _program->retain();
}

ProgramState::~ProgramState() {
    for (auto& [name, uniform] : _uniforms)
        if (uniform.texture) uniform.texture->release();
    _program->release();
}

ProgramState::Uniform& ProgramState::slot(const std::string& name, UniformType type) {
    Uniform& uniform = _uniforms[name];
    // The numeric setters write only `values`, so a texture left from an earlier use of this name
    // has to be released here.
    if (uniform.texture && type != UniformType::Texture) {
        uniform.texture->release();
        uniform.texture = nullptr;
    }
    // Old components stay: Vec4 (1, 2, 3, 4) followed by Float 9 leaves 9, 2, 3, 4, so readers
    // must go by `type`.
    uniform.type = type;
    return uniform;
}

void ProgramState::setUniformFloat(const std::string& name, float value) {
    Uniform& uniform = slot(name, UniformType::Float);
    uniform.values[0] = value;
}

void ProgramState::setUniformVec2(const std::string& name, const Vec2& value) {
    Uniform& uniform = slot(name, UniformType::Vec2);
    uniform.values[0] = value.x;
    uniform.values[1] = value.y;
}

void ProgramState::setUniformVec4(const std::string& name, const Color4F& value) {
    setUniformVec4(name, value.r, value.g, value.b, value.a);
}

void ProgramState::setUniformVec4(const std::string& name, float x, float y, float z, float w) {
    Uniform& uniform = slot(name, UniformType::Vec4);
    uniform.values[0] = x;
    uniform.values[1] = y;
    uniform.values[2] = z;
    uniform.values[3] = w;
}

void ProgramState::setUniformTexture(const std::string& name, Texture2D* texture) {
    // Null erases the entry whatever its type, after which findUniform() returns null for the
    // name.
    if (!texture) {
        auto it = _uniforms.find(name);
        if (it == _uniforms.end()) return;
        if (it->second.texture) it->second.texture->release();
        _uniforms.erase(it);
        return;
    }
    Uniform& uniform = slot(name, UniformType::Texture);
    assignRetained(uniform.texture, texture);
}

const ProgramState::Uniform* ProgramState::findUniform(const std::string& name) const {
    auto it = _uniforms.find(name);
    // Map elements do not move, so the pointer survives the setting of other names, until this
    // entry is erased.
    return it == _uniforms.end() ? nullptr : &it->second;
}

}  // namespace engine
