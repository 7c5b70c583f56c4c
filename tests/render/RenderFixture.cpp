/*
 * Gives the render tests a real GL frame to look at. SetUp creates an offscreen view and hands the
 * director a renderer, render() runs one pass of the main loop and copies the captured pixels into
 * a Frame, and the texture helpers build plain pixel data for sprites. The view must exist before
 * the renderer and outlive it, so TearDown ends the director first.
 */
#include "tests/render/RenderFixture.h"

#include <cstdlib>

#include "engine/app/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/GLView.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Texture2D.h"

using namespace engine;

// Image rows are stored from the top while y counts up, so in a 960-high image y = 0 reads row
// 959. A point outside the image gives zero in all channels, alpha included.
Color4B Frame::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= image.width || y >= image.height) return Color4B(0, 0, 0, 0);
    const uint8_t* p = &image.rgba[(static_cast<size_t>(image.height - 1 - y) * image.width + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

void RenderTest::SetUp() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    _view = GLView::create("render test", 640, 960, false);
    ASSERT_NE(_view, nullptr) << "no offscreen GL context";
    _view->retain();
    Director* director = Director::getInstance();
    director->setFrameSize(_view->getFramebufferSize());
    director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
    auto renderer = std::make_unique<GLRenderer>(640, 960);
    // The raw pointer is taken before ownership moves to the director; it is valid only until the
    // director ends.
    _renderer = renderer.get();
    _renderer->setClock([this] { return _time; });
    director->setRenderer(std::move(renderer));
    FileUtils::getInstance()->setResourceRoot(PENDULA_CONTENT_DIR);
}

void RenderTest::TearDown() {
    Director::getInstance()->end();
    // The view is null when SetUp stopped at its assertion.
    if (_view) _view->release();
}

Frame RenderTest::render(Scene* scene) {
    Director* director = Director::getInstance();
    director->runWithScene(scene);
    Frame frame;
    // The callback writes to a local by reference, so the capture has to happen inside the
    // mainLoop call below.
    _renderer->captureNextFrame([&](const GLRenderer::Image& image) { frame.image = image; });
    director->mainLoop(1.0f / 60.0f);
    return frame;
}

Texture2D* RenderTest::solidTexture(int w, int h, const Color4B& color) {
    std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = color.r;
        rgba[i + 1] = color.g;
        rgba[i + 2] = color.b;
        rgba[i + 3] = color.a;
    }
    return Texture2D::createWithPixels(w, h, std::move(rgba));
}

Texture2D* RenderTest::squareInMargin(int size, int inner, const Color4B& color) {
    std::vector<uint8_t> rgba(static_cast<size_t>(size) * size * 4, 0);
    // For size 10 and inner 4 this is 3, so the square fills pixels 3 to 6.
    int from = (size - inner) / 2;
    for (int y = from; y < from + inner; ++y)
        for (int x = from; x < from + inner; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * size + x) * 4];
            p[0] = color.r;
            p[1] = color.g;
            p[2] = color.b;
            p[3] = color.a;
        }
    return Texture2D::createWithPixels(size, size, std::move(rgba));
}
