#pragma once

#include <string>

namespace engine {

class Application;

// How the desktop window runs.
struct DesktopOptions {
    std::string title = "Pendula";
    int width = 640;  // window size in pixels (portrait by default)
    int height = 960;
    bool fullscreen = false;
    // With a file: render `frames` frames at the frame interval (fixed steps), save the last one there as
    // PNG, and quit.
    std::string screenshotFile;
    int frames = 1;
};

// Runs an application in a desktop window: tells the application the window is about to open, opens it with the context the GL view asks for, installs
// the OpenGL renderer and the view in the director, launches the application, then runs frames at the
// director's frame interval, feeding it mouse, touch and key input, until the window closes. Minimising the
// window sends the application to the background, restoring it brings it back. Returns the process exit
// code (0 when the run ended normally). Main thread only.
int runDesktop(Application& application, const DesktopOptions& options);

}  // namespace engine
