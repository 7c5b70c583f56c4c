// One frame of 1,000 sprites from one atlas plus 20 labels, through the director's real frame loop and the
// GL renderer (SDL offscreen driver, Mesa's software rasteriser). Reports draw calls per frame and frame
// time; the same scene with the sprites spread over two atlases, alternating, shows what batching saves.
#include <GLES2/gl2.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/platform/sdl/GLView.h"
#include "engine/render/GLRenderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture2D.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A 512 × 512 sheet of 64 frames of 64 × 64 pixels, each its own colour.
Texture2D* makeAtlas(uint8_t blue) {
    std::vector<uint8_t> rgba(512 * 512 * 4);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x) {
            uint8_t* p = &rgba[(static_cast<size_t>(y) * 512 + x) * 4];
            p[0] = static_cast<uint8_t>(x / 64 * 32);
            p[1] = static_cast<uint8_t>(y / 64 * 32);
            p[2] = blue;
            p[3] = ((x % 64) - 32) * ((x % 64) - 32) + ((y % 64) - 32) * ((y % 64) - 32) < 900 ? 255 : 0;
        }
    return Texture2D::createWithPixels(512, 512, std::move(rgba));
}

class Window {
public:
    Window() {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        _view = GLView::create("bench", 640, 960, false);
        if (!_view) return;
        _view->retain();
        Director* director = Director::getInstance();
        director->setFrameSize(Size(640, 960));
        director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
        // Waiting for the GPU at the end of each frame makes the frame time include the drawing itself.
        director->setRenderer(std::make_unique<GLRenderer>(640, 960, [] { glFinish(); }));
    }
    ~Window() {
        Director::getInstance()->end();
        if (_view) _view->release();
    }
    bool ok() const { return _view != nullptr; }

private:
    GLView* _view = nullptr;
};

void BM_SpritesAndLabels(benchmark::State& state) {
    Window window;
    if (!window.ok()) {
        state.SkipWithError("no offscreen GL context");
        return;
    }
    const bool twoAtlases = state.range(0) == 2;
    Texture2D* atlases[2] = {makeAtlas(0), makeAtlas(255)};
    Scene* scene = Scene::create();
    std::vector<Sprite*> sprites;
    for (int i = 0; i < 1000; ++i) {
        Texture2D* atlas = atlases[twoAtlases ? i % 2 : 0];
        Rect cell(float(i % 8 * 64), float(i / 8 % 8 * 64), 64, 64);
        Sprite* sprite = Sprite::createWithSpriteFrame(SpriteFrame::create(atlas, cell));
        sprite->setPosition(float(20 + (i * 37) % 600), float(20 + (i * 53) % 920));
        sprite->setScale(0.5f);
        scene->addChild(sprite);
        sprites.push_back(sprite);
    }
    for (int i = 0; i < 20; ++i) {
        ui::Text* label = ui::Text::create("Label number " + std::to_string(i), kFont, 24);
        label->setPosition(320, 40.0f + i * 45.0f);
        scene->addChild(label);
    }
    Director* director = Director::getInstance();
    director->runWithScene(scene);
    director->mainLoop(1.0f / 60.0f);  // the labels' textures are made in the first frame

    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < sprites.size(); ++i) sprites[i]->setRotation(float((frame + i) % 360));
        director->mainLoop(1.0f / 60.0f);
    }
    RenderStats stats = director->getRenderer()->getLastFrameStats();
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["commands"] = stats.commands;
    state.counters["vertices"] = stats.vertices;
    state.SetLabel(twoAtlases ? "sprites alternate between two atlases" : "sprites from one atlas");
}
BENCHMARK(BM_SpritesAndLabels)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
