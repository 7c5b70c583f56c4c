#pragma once

namespace engine {

// Where nodes draw. The director brackets each frame's visit with beginFrame/endFrame; nodes call the
// renderer from their `draw`. Backends (OpenGL, null) implement it. Main thread only.
class Renderer {
public:
    virtual ~Renderer() = default;

    // Starts a frame (clears the target).
    virtual void beginFrame() = 0;
    // Ends a frame (flushes what was drawn and presents it).
    virtual void endFrame() = 0;
};

}  // namespace engine
