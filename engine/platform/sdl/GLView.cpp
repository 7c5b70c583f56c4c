/*
 * Opens an SDL window with an OpenGL ES 2 context and ties the lifetime of both to a GLView. The
 * requested bit counts live in one shared value that must be set before `create`, since a window
 * already open does not pick up changes. Each failing step of `create` undoes the earlier ones and
 * returns null. The caller must retain the view to keep it, as it comes back autoreleased.
 */
#include "engine/platform/sdl/GLView.h"

#include <SDL.h>

#include "engine/base/Log.h"

namespace engine {

namespace {
GLContextAttributes& attributes() {
    static GLContextAttributes value;
    return value;
}
}  // namespace

void GLView::setContextAttributes(const GLContextAttributes& value) {
    attributes() = value;
}
const GLContextAttributes& GLView::getContextAttributes() {
    return attributes();
}

GLView* GLView::create(const std::string& title, int width, int height, bool fullscreen) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        log("window: SDL video cannot start: %s", SDL_GetError());
        return nullptr;
    }
    const GLContextAttributes& a = attributes();
    // Clears what an earlier window asked for. The attributes must be set before SDL_CreateWindow,
    // because SDL chooses the window's pixel format from them.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, a.red);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, a.green);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, a.blue);
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, a.alpha);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, a.depth);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, a.stencil);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_RESIZABLE;
    if (fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    SDL_Window* window =
        SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        log("window: cannot open a %dx%d window: %s", width, height, SDL_GetError());
        // SDL counts the starts of a subsystem, so this gives back only the one made above.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (!context) {
        log("window: no OpenGL ES 2 context: %s", SDL_GetError());
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // GL calls act on the current context, so a renderer can be built as soon as this method
    // returns.
    SDL_GL_MakeCurrent(window, context);
    SDL_GL_SetSwapInterval(0);  // the launcher paces frames itself
    auto* view = new GLView(title, window, context);
    view->autorelease();
    return view;
}

GLView::GLView(const std::string& title, SDL_Window* window, void* context)
    : View(title), _window(window), _context(context) {}

// The video subsystem stays up once started: the GL driver it loaded keeps its process-wide state (and stays
// mapped, so leak reports can name it), and the next window opens faster.
GLView::~GLView() {
    // The context is unbound before it is deleted, and the window it draws to goes last.
    SDL_GL_MakeCurrent(_window, nullptr);
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(_context));
    SDL_DestroyWindow(_window);
}

void GLView::setTitle(const std::string& title) {
    View::setTitle(title);
    SDL_SetWindowTitle(_window, title.c_str());
}

Size GLView::getFramebufferSize() const {
    int w = 0, h = 0;
    // Pixels, not window coordinates: on a screen of density 2, a window 640 wide can report 1280
    // here.
    SDL_GL_GetDrawableSize(_window, &w, &h);
    return Size(static_cast<float>(w), static_cast<float>(h));
}

void GLView::swapBuffers() {
    SDL_GL_SwapWindow(_window);
}

}  // namespace engine
