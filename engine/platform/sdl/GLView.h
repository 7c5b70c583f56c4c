#pragma once

#include <string>

#include "engine/app/View.h"
#include "engine/base/Math.h"

struct SDL_Window;

namespace engine {

// Bit counts asked of the GL context; 0 means "whatever the system gives".
struct GLContextAttributes {
    int red = 0;
    int green = 0;
    int blue = 0;
    int alpha = 0;
    int depth = 0;
    int stencil = 8;
};

// A desktop window with an OpenGL ES 2.0 context, made current on creation. Works under X11, Wayland and
// SDL's offscreen driver (SDL_VIDEODRIVER=offscreen, no display needed). Main thread only.
class GLView : public View {
public:
    // The attributes the next window's context asks for (the game's application sets them before launch).
    static void setContextAttributes(const GLContextAttributes& attributes);
    static const GLContextAttributes& getContextAttributes();

    // Opens a window of `width` × `height` pixels (the whole screen with `fullscreen`); autoreleased; null
    // (logged) when no window or context can be made.
    static GLView* create(const std::string& title, int width, int height, bool fullscreen);
    ~GLView() override;

    void setTitle(const std::string& title) override;
    bool isOpen() const override { return _open; }
    // Marks the window closed (the user asked to quit); the launcher's loop then ends.
    void close() { _open = false; }

    // Size of the drawable in pixels (may exceed the window size on high-density screens).
    Size getFramebufferSize() const;
    // Shows the frame just drawn.
    void swapBuffers();
    // Borrowed.
    SDL_Window* getWindow() const { return _window; }

private:
    GLView(const std::string& title, SDL_Window* window, void* context);

    SDL_Window* _window;
    void* _context;
    bool _open = true;
};

}  // namespace engine
