#pragma once

#include <string>

#include "engine/base/Math.h"
#include "engine/scene/RenderCommands.h"

namespace engine {

class ShaderProgram;

// What a frame cost the backend: calls into the GPU and what they drew.
struct RenderStats {
    unsigned commands = 0;   // draw and text commands queued
    unsigned drawCalls = 0;  // batches sent to the GPU
    unsigned vertices = 0;
};

// Where nodes draw. The director brackets each frame's visit with beginFrame/endFrame; nodes queue commands
// from their `draw`. A backend may sort the queue by global z-order (stable, so equal orders keep the order
// of queueing) and merge neighbouring commands that share texture, program state, blending and clip into one
// batch. Everything a command points at is borrowed for the call only. Backends: the OpenGL ES 2 renderer
// (engine/render) and `NullRenderer`. Main thread only.
class Renderer {
public:
    virtual ~Renderer() = default;

    // Starts a frame (clears the target).
    virtual void beginFrame() = 0;
    // Ends a frame: draws what was queued and presents it.
    virtual void endFrame() = 0;

    // Queues an indexed triangle list (sprites, nine-slice images, particles, draw nodes).
    virtual void drawTriangles(const TrianglesCommand& command) = 0;
    // Queues a text block (labels and text widgets); the backend rasterises it.
    virtual void drawText(const TextCommand& command) = 0;
    // Queues `rect` (in the node's space, mapped to the world by `transform`) filled with one colour.
    void drawSolidRect(const Node* node, const AffineTransform& transform, const Rect& rect,
                       const Color4B& color, ProgramState* programState, float globalZOrder);

    // Clips what is queued until the matching pop to `worldRect` (world points), inside any enclosing clip.
    virtual void pushClipRect(const Rect& worldRect) = 0;
    virtual void popClipRect() = 0;

    // Checks that `program` can be built (a GPU backend compiles and links it now); false with the reason in
    // `error` when it cannot.
    virtual bool prepareProgram(ShaderProgram& program, std::string& error) = 0;

    // What the last finished frame cost.
    virtual RenderStats getLastFrameStats() const = 0;
};

}  // namespace engine
