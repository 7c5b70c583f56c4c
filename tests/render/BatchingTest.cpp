// Batching: neighbouring draws that share texture, program state, blending and clip become one draw call,
// after the stable sort by global z-order.
#include <gtest/gtest.h>

#include <functional>

#include "engine/app/Director.h"
#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Texture2D.h"
#include "engine/ui/Text.h"
#include "tests/render/RenderFixture.h"

using namespace engine;

namespace {

// Two textures of the same size that differ in colour. For batching only their being separate
// objects matters.
struct Textures {
    Texture2D* a;
    Texture2D* b;
};

// One scene and the number of draw calls it must cost. The name becomes part of the test's name,
// so it must be unique and contain only letters and digits.
struct BatchCase {
    const char* name;
    std::function<void(Scene*, const Textures&)> build;
    unsigned drawCalls;
};

// Spreads sprites by their index: for i = 100, x is 20 + 700 % 600 = 120 and y is 20 + 1300 % 900
// = 420. The order of the calls is the drawing order as long as the z-orders are equal. The sprite
// is returned so that a case can change its state.
Sprite* add(Scene* scene, Texture2D* texture, int i) {
    Sprite* sprite = Sprite::createWithTexture(texture);
    sprite->setPosition(float(20 + (i * 7) % 600), float(20 + (i * 13) % 900));
    scene->addChild(sprite);
    return sprite;
}

class Batching : public RenderTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(Batching, DrawCallsFollowTheDistinctStates) {
    // Textures are made inside the test and handed to build, because the parameter list is
    // evaluated outside any running fixture.
    Textures textures{solidTexture(8, 8, Color4B(255, 0, 0, 255)),
                      solidTexture(8, 8, Color4B(0, 255, 0, 255))};
    Scene* scene = Scene::create();
    GetParam().build(scene, textures);
    render(scene);
    // The statistics describe the last frame, so they are read straight after the render.
    EXPECT_EQ(Director::getInstance()->getRenderer()->getLastFrameStats().drawCalls, GetParam().drawCalls);
}

// Each call makes a new state object around the same cached program; two cases below depend on
// this difference.
ProgramState* greyState() {
    return ProgramState::create(
        ProgramCache::getInstance()->getProgram(ProgramCache::kPositionTextureColorGrey));
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, Batching,
    ::testing::Values(BatchCase{"OneTexture",
                                [](Scene* s, const Textures& t) {
                                    // No state changes between the 300 sprites, so all of them fit
                                    // in one call.
                                    for (int i = 0; i < 300; ++i) add(s, t.a, i);
                                },
                                1},
                      BatchCase{"TwoTexturesInRuns",
                                [](Scene* s, const Textures& t) {
                                    // The texture changes once, after the first 100 sprites, which
                                    // gives two calls.
                                    for (int i = 0; i < 100; ++i) add(s, t.a, i);
                                    for (int i = 0; i < 100; ++i) add(s, t.b, i);
                                },
                                2},
                      BatchCase{"TwoTexturesAlternating",
                                [](Scene* s, const Textures& t) {
                                    // Even indexes use a and odd ones b, so no two neighbours
                                    // match and every sprite costs a call.
                                    for (int i = 0; i < 100; ++i) add(s, i % 2 ? t.b : t.a, i);
                                },
                                100},
                      BatchCase{"AlternatingButSortedApartByGlobalZ",
                                [](Scene* s, const Textures& t) {
                                    // The same alternation, but even sprites get global z 0 and
                                    // odd ones 1. Sorting puts 50 sprites with a before 50 with b,
                                    // which leaves two runs.
                                    for (int i = 0; i < 100; ++i)
                                        add(s, i % 2 ? t.b : t.a, i)->setGlobalZOrder(i % 2 ? 1.0f : 0.0f);
                                },
                                2},
                      BatchCase{"OneSharedProgramStateBatches",
                                [](Scene* s, const Textures& t) {
                                    // Created once outside the loop, so all 50 sprites share the
                                    // same object.
                                    ProgramState* grey = greyState();
                                    for (int i = 0; i < 50; ++i) add(s, t.a, i)->setProgramState(grey);
                                },
                                1},
                      BatchCase{"ProgramStatesOfTheirOwnDoNot",
                                [](Scene* s, const Textures& t) {
                                    // Here each sprite gets its own state. Although the program is
                                    // the same, the states are distinct objects, so nothing is
                                    // merged and 50 calls remain.
                                    for (int i = 0; i < 50; ++i) add(s, t.a, i)->setProgramState(greyState());
                                },
                                50},
                      BatchCase{"AdditiveBlendingSplits",
                                [](Scene* s, const Textures& t) {
                                    // The texture is the same throughout; the change of blending
                                    // after ten sprites alone starts the second call.
                                    for (int i = 0; i < 10; ++i) add(s, t.a, i);
                                    for (int i = 0; i < 10; ++i)
                                        add(s, t.a, i)->setBlendMode(BlendMode::Additive);
                                },
                                2},
                      BatchCase{"LabelsAfterSprites",
                                [](Scene* s, const Textures& t) {
                                    // The sprites make one call and each of the five labels adds
                                    // its own, six in all.
                                    for (int i = 0; i < 100; ++i) add(s, t.a, i);
                                    for (int i = 0; i < 5; ++i) {
                                        ui::Text* label = ui::Text::create("Label " + std::to_string(i),
                                                                           RenderTest::kFont, 20);
                                        label->setPosition(100, 100 + 40.0f * i);
                                        s->addChild(label);
                                    }
                                },
                                6},
                      BatchCase{"MoreVerticesThanSixteenBitIndicesReach",
                                [](Scene* s, const Textures& t) {
                                    // At four vertices a sprite this makes 80000, more than the
                                    // 65536 that a 16-bit index can address. The batch must be
                                    // split even though no state changes, and two calls are
                                    // enough.
                                    for (int i = 0; i < 20000; ++i) add(s, t.a, i);
                                },
                                2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
