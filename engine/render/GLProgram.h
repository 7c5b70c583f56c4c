#pragma once

#include <memory>
#include <string>
#include <unordered_map>

#include "engine/scene/RenderResource.h"

namespace engine {

class ShaderProgram;

// A shader program compiled and linked on the GPU, with its uniform locations. Kept on the `ShaderProgram` it
// was built from. Needs the GL context current. Main thread only.
class GLProgram : public RenderResource {
public:
    // Attribute slots bound before linking, the same for every program.
    static constexpr unsigned kPositionSlot = 0;
    static constexpr unsigned kTexCoordSlot = 1;
    static constexpr unsigned kColorSlot = 2;

    // Compiles and links `program`'s sources; null with the compiler's log in `error` when that fails.
    static std::unique_ptr<GLProgram> build(const ShaderProgram& program, std::string& error);
    // The program's compiled copy, built (and kept on it) on first use; null when it does not build (logged
    // once).
    static GLProgram* from(ShaderProgram& program);
    ~GLProgram() override;

    unsigned handle() const { return _handle; }
    // The location of the uniform `name`, or -1 when the program has none.
    int uniformLocation(const std::string& name);

private:
    GLProgram(unsigned handle, unsigned generation) : _handle(handle), _generation(generation) {}

    unsigned _handle;
    unsigned _generation;
    std::unordered_map<std::string, int> _locations;
};

}  // namespace engine
