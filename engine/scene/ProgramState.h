#pragma once

#include <map>
#include <string>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class ShaderProgram;
class Texture2D;

// One shader program together with the values of its uniforms, as set on a node. Uniforms the program does
// not declare are kept but ignored when drawing. Main thread only.
class ProgramState : public Ref {
public:
    // The kinds of uniform values.
    enum class UniformType { Float, Vec2, Vec4, Texture };
    // One uniform value; `texture` is retained by the state.
    struct Uniform {
        UniformType type = UniformType::Float;
        float values[4] = {0, 0, 0, 0};
        Texture2D* texture = nullptr;
    };

    // A state of `program` (retained) with no uniforms set; autoreleased; null for a null program.
    static ProgramState* create(ShaderProgram* program);
    ~ProgramState() override;

    // Borrowed.
    ShaderProgram* getProgram() const { return _program; }

    void setUniformFloat(const std::string& name, float value);
    void setUniformVec2(const std::string& name, const Vec2& value);
    void setUniformVec4(const std::string& name, const Color4F& value);
    void setUniformVec4(const std::string& name, float x, float y, float z, float w);
    // Binds `texture` (retained) to the sampler `name`; null removes it.
    void setUniformTexture(const std::string& name, Texture2D* texture);

    // The uniform called `name` (borrowed), or null when it was never set.
    const Uniform* findUniform(const std::string& name) const;
    // Every uniform set, by name (borrowed).
    const std::map<std::string, Uniform>& getUniforms() const { return _uniforms; }

private:
    explicit ProgramState(ShaderProgram* program);
    Uniform& slot(const std::string& name, UniformType type);

    ShaderProgram* _program;
    std::map<std::string, Uniform> _uniforms;
};

}  // namespace engine
