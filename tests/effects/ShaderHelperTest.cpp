/*
 * Glow and black hole effects are put on nodes here, and the resulting program states are read
 * back uniform by uniform. The fixture loads the effect programs into the shared program cache and
 * registers one noise frame of known size, so that the expected texture coordinates can be worked
 * out by hand. Glows go onto an existing node, while a black hole is a new sprite built from the
 * cached program and the cached frame. The program cache, frame cache and resource root are
 * process-wide, so the set-up has to refill them and the tear-down has to empty the frames and
 * reset the root.
 */
#include "game/effects/ShaderHelper.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/app/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/ShaderProgram.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "engine/ui/ImageView.h"

using namespace engine;

namespace {

// The sheet is wider than it is high and the frame sits off its origin, so swapped axes or a
// forgotten offset give different numbers.
class ShaderHelperTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::getInstance()->setResourceRoot(PENDULA_CONTENT_DIR);
        // The cache is emptied before `init`; the other way round, the programs that `init` has
        // just cached would be dropped again.
        ProgramCache::getInstance()->clear();
        ShaderHelper::getInstance()->init();
        // A 256 × 128 sheet with the noise frame at (64, 32), 100 × 80 pixels.
        sheet = Texture2D::createWithPixels(256, 128, std::vector<uint8_t>(256 * 128 * 4, 200));
        // `createBlackHole` takes no frame argument and finds its picture under this name in the
        // shared cache.
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(sheet, Rect(64, 32, 100, 80)),
                                                        ShaderHelper::kNoiseFrame);
        sprite = Sprite::createWithTexture(sheet);
        // This reference keeps the sprite for the whole test, as it has no parent node to hold it;
        // `TearDown` gives it back.
        sprite->retain();
    }
    void TearDown() override {
        sprite->release();
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FileUtils::getInstance()->setResourceRoot("");
        Director::getInstance()->end();
    }

    // Copies the first `count` floats of a uniform. A null state or an unknown name gives an empty
    // vector, so the comparison fails with a readable message instead of crashing. `count` must
    // not exceed the number of floats the uniform stores.
    static std::vector<float> values(ProgramState* state, const std::string& name, int count) {
        const ProgramState::Uniform* u = state ? state->findUniform(name) : nullptr;
        if (!u) return {};
        return std::vector<float>(u->values, u->values + count);
    }

    Texture2D* sheet = nullptr;
    Sprite* sprite = nullptr;
};

TEST_F(ShaderHelperTest, InitCachesEveryEffectProgramUnderItsName) {
    for (const char* name : {ShaderHelper::kColorSprite, ShaderHelper::kColorDynamic,
                             ShaderHelper::kColorDynamic2, ShaderHelper::kHint, ShaderHelper::kFillColor,
                             ShaderHelper::kFlip, ShaderHelper::kShockwave, ShaderHelper::kBlackHole})
        EXPECT_NE(ProgramCache::getInstance()->getProgram(name), nullptr) << name;
    // The black hole brings a vertex shader of its own, recognised by a variable name in its
    // source, while the colour sprite program shares the stock vertex shader.
    ShaderProgram* hole = ProgramCache::getInstance()->getProgram(ShaderHelper::kBlackHole);
    EXPECT_NE(hole->getVertexSource().find("v_local"), std::string::npos)
        << "the black hole's own vertex shader";
    ShaderProgram* color = ProgramCache::getInstance()->getProgram(ShaderHelper::kColorSprite);
    EXPECT_EQ(color->getVertexSource(), ProgramCache::positionTextureColorVertexShader());
}

TEST_F(ShaderHelperTest, GlowSetsItsColourRadiusAndTimes) {
    // The last argument is expected in two uniforms, `u_gtime` and `u_ctime`, and 4 is the radius.
    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(0.2f, 1, 0, 1), 4, 0.9f);
    ProgramState* state = sprite->getProgramState();
    ASSERT_NE(state, nullptr);
    EXPECT_NE(state->getProgram()->getFragmentSource().find("u_radius"), std::string::npos);
    EXPECT_EQ(values(state, "u_color", 4), (std::vector<float>{0.2f, 1, 0, 1}));
    EXPECT_EQ(values(state, "u_radius", 1), std::vector<float>{4});
    EXPECT_EQ(values(state, "u_gtime", 1), std::vector<float>{0.9f});
    EXPECT_EQ(values(state, "u_ctime", 1), std::vector<float>{0.9f});

    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(1, 0.2f, 0.2f, 1), 4, 0.9f);
    EXPECT_NE(sprite->getProgramState(), state) << "every glow is a new program state";
    EXPECT_NE(sprite->getProgramState()->getProgram(), state->getProgram()) << "compiled anew, not cached";
}

// Four zeros, alpha included, act as a request to take the effect off. The sprite glows first so
// that there is something to undo, and the restored state must carry no uniforms over from the
// glow.
TEST_F(ShaderHelperTest, AColourOfFourZerosRestoresTheDefaultProgram) {
    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(1, 1, 1, 1), 4, 0.9f);
    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(0, 0, 0, 0), 4, 0.9f);
    ASSERT_NE(sprite->getProgramState(), nullptr);
    EXPECT_EQ(sprite->getProgramState()->getProgram(),
              ProgramCache::getInstance()->getProgram(ProgramCache::kPositionTextureColor));
    EXPECT_TRUE(sprite->getProgramState()->getUniforms().empty());
}

TEST_F(ShaderHelperTest, AGlowThatCannotBeBuiltLeavesTheNodeAsItWas) {
    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(1, 1, 1, 1), 4, 0.9f);
    ProgramState* before = sprite->getProgramState();
    // Moving the resource root takes the shader source out of reach, so the second glow fails
    // while it is being built. The node must then keep the very same state object, not lose it or
    // get a half-built one.
    FileUtils::getInstance()->setResourceRoot(std::filesystem::temp_directory_path().string());
    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(0, 1, 0, 1), 4, 0.9f);
    EXPECT_EQ(sprite->getProgramState(), before);
}

TEST_F(ShaderHelperTest, EffectsGoOnWidgetsAndLeaveOtherNodesAlone) {
    ui::ImageView* image = ui::ImageView::create();
    ShaderHelper::getInstance()->glowSprite(image, Color4F(0.39215687f, 0.9098039f, 0.39215687f, 1), 4, 0.9f);
    ASSERT_NE(image->getProgramState(), nullptr);
    EXPECT_NE(image->getProgramState()->findUniform("u_color"), nullptr);
    // A bare node is neither a sprite nor a widget. These calls have no expectation after them:
    // the test passes if they return without a crash, and the same goes for the null node.
    Node* plain = Node::create();
    ShaderHelper::getInstance()->glowSprite(plain, Color4F(1, 1, 1, 1), 4, 0.9f);
    ShaderHelper::getInstance()->normalSprite(plain);
    ShaderHelper::getInstance()->glowSprite(nullptr, Color4F(1, 1, 1, 1), 4, 0.9f);
}

class BlackHoleUniforms : public ShaderHelperTest, public ::testing::WithParamInterface<float> {};

TEST_P(BlackHoleUniforms, LieOnePixelInsideTheNoiseFrame) {
    float direction = GetParam();
    Sprite* hole = ShaderHelper::getInstance()->createBlackHole(direction);
    ASSERT_NE(hole, nullptr);
    ProgramState* state = hole->getProgramState();
    EXPECT_EQ(state->getProgram(), ProgramCache::getInstance()->getProgram(ShaderHelper::kBlackHole));
    EXPECT_EQ(values(state, "u_direction", 1), std::vector<float>{direction});
    // The frame spans x 64 to 164 and y 32 to 112. The lower corner moves in by one pixel to (65,
    // 33), the upper corner stays at (164, 112), and both are divided by the sheet size of 256 ×
    // 128.
    EXPECT_EQ(values(state, "u_min", 2), (std::vector<float>{65.0f / 256, 33.0f / 128}));
    EXPECT_EQ(values(state, "u_max", 2), (std::vector<float>{164.0f / 256, 112.0f / 128}));
    // The aspect is the sheet's height over its width, 0.5, not that of the frame, which would be
    // 80 / 100 = 0.8.
    EXPECT_EQ(values(state, "u_aspect", 1), std::vector<float>{128.0f / 256});
    // The rectangle agrees with the uniforms: 65 + 99 = 164 and 33 + 79 = 112.
    EXPECT_EQ(hole->getSpriteFrame()->getRectInPixels(), Rect(65, 33, 99, 79));
    EXPECT_EQ(hole->getTexture(), sheet);
}

INSTANTIATE_TEST_SUITE_P(Directions, BlackHoleUniforms, ::testing::Values(1.0f, -1.0f));

// Each black hole needs a trimmed frame of its own. Trimming the cached one in place would add up:
// after three calls it would be (67, 35, 97, 77), and the fourth hole would get (68, 36, 96, 76).
TEST_F(ShaderHelperTest, MakingBlackHolesLeavesTheSharedNoiseFrameAlone) {
    for (int i = 0; i < 3; ++i) ASSERT_NE(ShaderHelper::getInstance()->createBlackHole(1), nullptr);
    SpriteFrame* noise = SpriteFrameCache::getInstance()->getSpriteFrameByName(ShaderHelper::kNoiseFrame);
    EXPECT_EQ(noise->getRectInPixels(), Rect(64, 32, 100, 80));
    Sprite* hole = ShaderHelper::getInstance()->createBlackHole(1);
    EXPECT_EQ(hole->getSpriteFrame()->getRectInPixels(), Rect(65, 33, 99, 79))
        << "the fourth is like the first";
}

// The two ingredients are taken away in turn. First the program is there without the frame; then a
// frame is registered again and the programs are cleared, so that each missing part alone must
// lead to null.
TEST_F(ShaderHelperTest, NoBlackHoleWithoutItsProgramOrItsFrame) {
    SpriteFrameCache::getInstance()->removeSpriteFrames();
    EXPECT_EQ(ShaderHelper::getInstance()->createBlackHole(1), nullptr);
    SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(sheet, Rect(0, 0, 10, 10)),
                                                    ShaderHelper::kNoiseFrame);
    ProgramCache::getInstance()->clear();
    EXPECT_EQ(ShaderHelper::getInstance()->createBlackHole(1), nullptr);
}

}  // namespace
