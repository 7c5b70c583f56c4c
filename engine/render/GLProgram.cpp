/*
 * Turns the two sources of a ShaderProgram into a linked GL program and stores the outcome on the
 * ShaderProgram itself. A lookup accepts the stored outcome, good or bad, only if it carries the
 * current generation; otherwise it builds again and replaces it.
 */
#include "engine/render/GLProgram.h"

#include <GLES2/gl2.h>

#include <memory>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/GLGeneration.h"
#include "engine/scene/ShaderProgram.h"

namespace engine {

namespace {

// The reported length counts the terminating zero, so a length of 1 is an empty log.
std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (length <= 1) return "no log";
    std::vector<char> text(static_cast<size_t>(length));
    if (isProgram)
        glGetProgramInfoLog(object, length, nullptr, text.data());
    else
        glGetShaderInfoLog(object, length, nullptr, text.data());
    return std::string(text.data());
}

// Returns 0 on failure, which is never a valid shader name, and writes `error` only then.
GLuint compile(GLenum kind, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    error = std::string(kind == GL_VERTEX_SHADER ? "vertex shader: " : "fragment shader: ") +
            infoLog(shader, false);
    glDeleteShader(shader);
    return 0;
}

// Marks a program that failed to build, so it is not compiled again every frame.
class BrokenProgram : public RenderResource {
public:
    unsigned generation = currentGLGeneration();
};

}  // namespace

std::unique_ptr<GLProgram> GLProgram::build(const ShaderProgram& program, std::string& error) {
    GLuint vertex = compile(GL_VERTEX_SHADER, program.getVertexSource(), error);
    if (!vertex) return nullptr;
    GLuint fragment = compile(GL_FRAGMENT_SHADER, program.getFragmentSource(), error);
    if (!fragment) {
        glDeleteShader(vertex);
        return nullptr;
    }
    GLuint handle = glCreateProgram();
    glAttachShader(handle, vertex);
    glAttachShader(handle, fragment);
    // Attribute locations take effect at link time, so they must be bound before glLinkProgram;
    // the renderer sets its vertex pointers by these fixed slots.
    glBindAttribLocation(handle, kPositionSlot, "a_position");
    glBindAttribLocation(handle, kTexCoordSlot, "a_texCoord");
    glBindAttribLocation(handle, kColorSlot, "a_color");
    glLinkProgram(handle);
    // Deleting an attached shader only marks it; GL frees it once the program is deleted, so no
    // shader handle has to be kept.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = GL_FALSE;
    glGetProgramiv(handle, GL_LINK_STATUS, &ok);
    if (!ok) {
        error = "link: " + infoLog(handle, true);
        glDeleteProgram(handle);
        return nullptr;
    }
    return std::unique_ptr<GLProgram>(new GLProgram(handle, currentGLGeneration()));
}

GLProgram* GLProgram::from(ShaderProgram& program) {
    RenderResource* resource = program.getRenderResource();
    if (auto* built = dynamic_cast<GLProgram*>(resource);
        built && built->_generation == currentGLGeneration())
        return built;
    // A failure counts only for the generation it happened in, so a new renderer tries the sources
    // once more.
    if (auto* broken = dynamic_cast<BrokenProgram*>(resource);
        broken && broken->generation == currentGLGeneration())
        return nullptr;  // failed before in this context
    std::string error;
    std::unique_ptr<GLProgram> built = build(program, error);
    if (!built) {
        log("shader: the program cannot be built: %s", error.c_str());
        program.setRenderResource(std::make_unique<BrokenProgram>());
        return nullptr;
    }
    // The raw pointer is taken before the move empties `built`. It stays valid until the program's
    // render resource is replaced.
    GLProgram* result = built.get();
    program.setRenderResource(std::move(built));
    return result;
}

GLProgram::~GLProgram() {
    // Under a later generation the same number may name another object in the new context, so the
    // handle is simply forgotten.
    if (_generation == currentGLGeneration()) glDeleteProgram(_handle);
}

int GLProgram::uniformLocation(const std::string& name) {
    // A location of -1 is cached as well, so a name the program lacks is asked for only once.
    auto it = _locations.find(name);
    if (it != _locations.end()) return it->second;
    int location = glGetUniformLocation(_handle, name.c_str());
    _locations.emplace(name, location);
    return location;
}

}  // namespace engine
