#pragma once

#include "engine/scene/Renderer.h"

namespace engine {

// A renderer that draws nothing: the default of the director, used headless and in tests. It counts the
// commands of each frame and accepts every program with both shaders present.
class NullRenderer : public Renderer {
public:
    void beginFrame() override { _current = RenderStats(); }
    void endFrame() override { _last = _current; }
    void drawTriangles(const TrianglesCommand& command) override {
        ++_current.commands;
        _current.vertices += static_cast<unsigned>(command.vertexCount);
    }
    void drawText(const TextCommand&) override { ++_current.commands; }
    void pushClipRect(const Rect&) override {}
    void popClipRect() override {}
    bool prepareProgram(ShaderProgram& program, std::string& error) override;
    RenderStats getLastFrameStats() const override { return _last; }

private:
    RenderStats _current;
    RenderStats _last;
};

}  // namespace engine
