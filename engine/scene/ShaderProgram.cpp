/*
 * Creates a program only when both sources have text and the director's renderer accepts them, so
 * the director needs a renderer before the first call.
 */
#include "engine/scene/ShaderProgram.h"

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/scene/Renderer.h"

namespace engine {

ShaderProgram* ShaderProgram::createWithSources(const std::string& vertexSource,
                                                const std::string& fragmentSource) {
    if (vertexSource.empty() || fragmentSource.empty()) {
        log("shader: a program needs both a vertex and a fragment shader");
        return nullptr;
    }
    auto* program = new ShaderProgram(vertexSource, fragmentSource);
    std::string error;
    if (!Director::getInstance()->getRenderer()->prepareProgram(*program, error)) {
        log("shader: the program cannot be built: %s", error.c_str());
        // Autorelease comes only after success, so a rejected program is in no pool and can be
        // deleted directly.
        delete program;
        return nullptr;
    }
    program->autorelease();
    return program;
}

}  // namespace engine
