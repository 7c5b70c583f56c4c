/*
 * Accepts a shader program without compiling it, failing with a message when either source string
 * is empty.
 */
#include "engine/scene/NullRenderer.h"

#include "engine/scene/ShaderProgram.h"

namespace engine {

bool NullRenderer::prepareProgram(ShaderProgram& program, std::string& error) {
    if (program.getVertexSource().empty() || program.getFragmentSource().empty()) {
        error = "a shader source is empty";
        return false;
    }
    return true;
}

}  // namespace engine
