#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/base/Math.h"
#include "engine/render/GLRenderer.h"

namespace engine {
class GLView;
class Scene;
class Texture2D;
}  // namespace engine

// One frame read back, addressed in world points (the frame is 640 × 960 pixels, one pixel per point, y up).
struct Frame {
    engine::GLRenderer::Image image;

    engine::Color4B at(int x, int y) const;
    // Pixels in the rectangle [x0, x1) × [y0, y1) whose colour passes `test`.
    template <typename Test>
    int count(int x0, int y0, int x1, int y1, Test test) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += test(at(x, y)) ? 1 : 0;
        return n;
    }
};

// Opens an offscreen 640 × 960 window with the GL renderer installed in the director, the content sources as
// the resource root, and a black clear colour.
class RenderTest : public ::testing::Test {
public:
    static constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

protected:
    void SetUp() override;
    void TearDown() override;

    // Runs one frame of `scene` (made the running scene) and reads it back.
    Frame render(engine::Scene* scene);
    // A texture of `w` × `h` pixels of one colour (autoreleased).
    static engine::Texture2D* solidTexture(int w, int h, const engine::Color4B& color);
    // A `size` × `size` texture, transparent, with an opaque `inner` × `inner` square of `color` in the
    // middle.
    static engine::Texture2D* squareInMargin(int size, int inner, const engine::Color4B& color);

    engine::GLView* _view = nullptr;
    engine::GLRenderer* _renderer = nullptr;  // owned by the director
    float _time = 0.0f;                       // the shaders' clock
};
