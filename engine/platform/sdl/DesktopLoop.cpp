/*
 * Runs the application in an SDL window, from opening it to tearing it down. Each pass drains the
 * SDL events, then steps the director by one frame, then sleeps until the next is due. Events go
 * first to the window handling here and then to SDLInput, so both see the same event. The director
 * owns the renderer, which is only borrowed here, and `end` must come before the view is released.
 */
#include "engine/platform/sdl/DesktopLoop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/platform/sdl/GLView.h"
#include "engine/platform/sdl/SDLInput.h"
#include "engine/render/GLRenderer.h"
#include "engine/render/PngFile.h"

namespace engine {

namespace {

constexpr float kLongestFrame = 0.1f;  // a stall (debugger, window drag) does not become one huge step

Size windowSize(SDL_Window* window) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    return Size(float(w), float(h));
}

}  // namespace

int runDesktop(Application& application, const DesktopOptions& options) {
    // Comes before the window is created because GLView::create reads the context attributes the
    // application may set.
    application.applicationWillOpenWindow(options.width, options.height);
    GLView* view = GLView::create(options.title, options.width, options.height, options.fullscreen);
    if (!view) return 1;
    view->retain();  // the GL context outlives the renderer, which the director drops in `end`
    Director* director = Director::getInstance();
    director->setView(view);

    Size frame = view->getFramebufferSize();
    director->setFrameSize(frame);
    auto owned =
        std::make_unique<GLRenderer>(int(frame.width), int(frame.height), [view] { view->swapBuffers(); });
    GLRenderer* renderer = owned.get();
    director->setRenderer(std::move(owned));

    // Screenshots are taken at fixed steps; their shader clock follows the frames, so they repeat exactly.
    int framesDone = 0;
    // The clock reads framesDone by reference, and that count rises after each frame, so the first
    // frame is drawn at time 0.
    if (!options.screenshotFile.empty())
        renderer->setClock([&framesDone, director] { return framesDone * director->getAnimationInterval(); });

    SDLInput input(*director->getEventDispatcher());
    input.setSizes(windowSize(view->getWindow()), frame);

    int exitCode = 0;
    bool capturing = !options.screenshotFile.empty();
    bool saved = false;
    if (!application.applicationDidFinishLaunching()) {
        log("desktop: the application did not start");
        exitCode = 1;
        // A closed view skips the loop, yet the teardown below still runs.
        view->close();
    }

    using Clock = std::chrono::steady_clock;
    // Taken after launch, so loading time does not count towards the first step.
    Clock::time_point last = Clock::now();
    bool minimised = false;
    while (view->isOpen()) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) view->close();
            if (event.type == SDL_WINDOWEVENT) {
                switch (event.window.event) {
                    case SDL_WINDOWEVENT_SIZE_CHANGED:
                        frame = view->getFramebufferSize();
                        director->setFrameSize(frame);
                        renderer->setFramebufferSize(int(frame.width), int(frame.height));
                        input.setSizes(windowSize(view->getWindow()), frame);
                        break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                        // The flag pairs the calls: one background call per minimising, and a
                        // foreground call only after it.
                        if (!minimised) {
                            minimised = true;
                            input.cancelTouches();
                            application.applicationDidEnterBackground();
                        }
                        break;
                    case SDL_WINDOWEVENT_RESTORED:
                        if (minimised) {
                            minimised = false;
                            application.applicationWillEnterForeground();
                        }
                        break;
                    case SDL_WINDOWEVENT_FOCUS_LOST:
                        input.cancelTouches();
                        break;
                    default:
                        break;
                }
            }
            input.handle(event);
        }
        // A quit seen while draining events ends the run without another frame.
        if (!view->isOpen()) break;

        float interval = std::max(0.001f, director->getAnimationInterval());
        Clock::time_point now = Clock::now();
        // A stall of 2 seconds advances the game by only 0.1; captures ignore real time
        // altogether.
        float dt =
            capturing ? interval : std::min(kLongestFrame, std::chrono::duration<float>(now - last).count());
        last = now;
        // With frames = 3 this is true on the third pass, when framesDone is 2. A value of 0 or
        // less still renders one frame.
        bool lastFrame = capturing && framesDone + 1 >= options.frames;
        // The callback writes to the local `saved`, which is checked right after mainLoop, so the
        // capture has to happen within that call.
        if (lastFrame)
            renderer->captureNextFrame([&](const GLRenderer::Image& image) {
                saved = writePng(options.screenshotFile, image.width, image.height, image.rgba);
            });
        director->mainLoop(dt);
        ++framesDone;
        if (lastFrame) {
            if (!saved) exitCode = 1;
            break;
        }
        if (!capturing) {
            // Counted from the start of the frame, so work is part of the interval: 5 ms of work
            // in a 16 ms interval sleeps 11 ms. After an overrun the sleep returns at once.
            Clock::time_point next =
                now + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<float>(interval));
            std::this_thread::sleep_until(next);
        }
    }

    director->end();
    view->release();
    return exitCode;
}

}  // namespace engine
