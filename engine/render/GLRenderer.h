#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/scene/Renderer.h"

namespace engine {

class GLProgram;
class ProgramState;
class ShaderProgram;
class TextRasterizer;
class Texture2D;

// The OpenGL ES 2.0 renderer. Commands are queued during the visit; `endFrame` sorts them by global z-order
// (stable), merges neighbours with the same texture, program state, blending and clip into batches, uploads
// all vertices at once and issues one draw call per batch. Texts are rasterised into textures that are kept
// while they are drawn. Needs its GL context current for its whole life. Main thread only.
class GLRenderer : public Renderer {
public:
    // RGBA pixels, rows from the top, as read back from the frame.
    struct Image {
        int width = 0;
        int height = 0;
        std::vector<uint8_t> rgba;
    };

    // Draws into the current GL context's default framebuffer of `framebufferWidth` × `framebufferHeight`
    // pixels; `present` shows a finished frame (the window's buffer swap), or nothing when empty.
    GLRenderer(int framebufferWidth, int framebufferHeight, std::function<void()> present = {});
    ~GLRenderer() override;

    // After a window resize.
    void setFramebufferSize(int width, int height);
    void setClearColor(const Color4F& color) { _clearColor = color; }

    void beginFrame() override;
    void endFrame() override;
    void drawTriangles(const TrianglesCommand& command) override;
    void drawText(const TextCommand& command) override;
    void pushClipRect(const Rect& worldRect) override;
    void popClipRect() override;
    bool prepareProgram(ShaderProgram& program, std::string& error) override;
    RenderStats getLastFrameStats() const override { return _lastStats; }

    // Where shaders' `u_time` comes from: seconds since the renderer started by default; a fixed clock makes
    // animated effects repeatable (screenshots, tests). An empty function restores the default.
    void setClock(std::function<float()> clock) { _clock = std::move(clock); }

    // Calls `callback` with the next finished frame, read back before it is presented.
    void captureNextFrame(std::function<void(const Image&)> callback) { _capture = std::move(callback); }
    // Reads the current framebuffer back (call between drawing and presenting).
    Image readPixels() const;

private:
    struct Queued {
        float globalZ;
        Texture2D* texture;
        ProgramState* state;
        bool grey;
        BlendMode blend;
        int clip;
        uint32_t firstVertex;
        uint32_t vertexCount;
        uint32_t firstIndex;
        uint32_t indexCount;
    };
    struct GpuVertex {
        float x, y;
        uint8_t rgba[4];
        float u, v;
    };
    struct TextEntry {
        Texture2D* texture;  // retained
        float margin;
        uint64_t lastFrame;
    };

    void queue(Texture2D* texture, ProgramState* state, bool grey, BlendMode blend, float globalZ,
               const Vertex* vertices, size_t vertexCount, const uint16_t* indices, size_t indexCount);
    Texture2D* textTexture(const TextCommand& command, float& margin);
    void dropUnusedTexts();
    void flush();
    bool bindProgram(const Queued& batch);
    void applyClip(int clip);
    float pixelsPerPoint() const;
    // The director's viewport in framebuffer pixels (GL's origin, bottom-left).
    Rect viewportPixels() const;

    int _fbWidth;
    int _fbHeight;
    std::function<void()> _present;
    std::function<void(const Image&)> _capture;
    Color4F _clearColor{0, 0, 0, 1};

    std::vector<Queued> _queue;
    std::vector<Vertex> _vertices;
    std::vector<uint16_t> _indices;
    std::vector<Rect> _clips;     // every clip rectangle of the frame (world points)
    std::vector<int> _clipStack;  // indices into _clips
    std::vector<GpuVertex> _gpuVertices;
    std::vector<uint16_t> _gpuIndices;

    unsigned _vertexBuffer = 0;
    unsigned _indexBuffer = 0;
    Texture2D* _white = nullptr;  // retained; the texture of untextured draws
    std::unique_ptr<TextRasterizer> _text;
    std::unordered_map<std::string, TextEntry> _texts;
    uint64_t _frame = 0;
    std::chrono::steady_clock::time_point _start;
    std::function<float()> _clock;
    RenderStats _stats;
    RenderStats _lastStats;
};

}  // namespace engine
