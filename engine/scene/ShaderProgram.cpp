/*
 * Builds a shader program and hands it out only if the host's renderer accepts it. The object is
 * made first because prepareProgram takes it.
 */
#include "engine/scene/ShaderProgram.h"

#include "engine/base/Log.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SceneHost.h"

namespace engine {

ShaderProgram* ShaderProgram::createWithSources(const std::string& vertexSource,
                                                const std::string& fragmentSource) {
    if (vertexSource.empty() || fragmentSource.empty()) {
        log("shader: a program needs both a vertex and a fragment shader");
        return nullptr;
    }
    auto* program = new ShaderProgram(vertexSource, fragmentSource);
    std::string error;
    SceneHost* host = SceneHost::get();
    if (!host) error = "no renderer";
    if (!host || !host->getRenderer()->prepareProgram(*program, error)) {
        log("shader: the program cannot be built: %s", error.c_str());
        // The program is not autoreleased until it has passed, so deleting it here cannot be
        // followed by a release from the pool.
        delete program;
        return nullptr;
    }
    program->autorelease();
    return program;
}

}  // namespace engine
