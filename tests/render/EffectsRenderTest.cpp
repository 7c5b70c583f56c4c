// The game's effects drawn for real: the glow's halo, the grey picture program, and the black hole's swirl.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "game/effects/ShaderHelper.h"
#include "tests/render/RenderFixture.h"

using namespace engine;

namespace {

// Adds a sprite with a clear margin to the render fixture. The margin matters because a sprite's
// shader can colour only the pixels its quad covers.
class EffectsRender : public RenderTest {
protected:
    // A 64 × 64 sprite with a white 32 × 32 square in the middle, at (320, 480), drawn 1:1.
    Sprite* square(Scene* scene) {
        // The margin is (64 - 32) / 2 = 16 points wide, so the white part spans x 304 to 336 and y
        // 464 to 496, while the quad reaches from 288 to 352 across.
        Sprite* sprite = Sprite::createWithTexture(squareInMargin(64, 32, Color4B(255, 255, 255, 255)));
        sprite->setPosition(320, 480);
        scene->addChild(sprite);
        return sprite;
    }
};

TEST_F(EffectsRender, AGlowingSpriteHasAHaloOfItsColourWithinTheRadius) {
    const Color4F purple(0.6117647f, 0.14901961f, 1, 1);
    // Builds a new scene and sprite on each call, so the plain and the glowing pictures share no
    // effect state.
    auto haloAt = [&](bool glow, int distance) {
        Scene* scene = Scene::create();
        Sprite* sprite = square(scene);
        if (glow) ShaderHelper::getInstance()->glowSprite(sprite, purple, 4.0f, 0.9f);
        Frame frame = render(scene);
        // With distance 1 this reads x = 337, one pixel past the first clear column at 336.
        return frame.at(320 + 16 + distance, 480);  // `distance` points right of the square's edge
    };
    Color4B near = haloAt(true, 1);
    EXPECT_GT(near.b, 60) << "just outside the square the halo shows";
    EXPECT_GT(near.b, near.g * 2) << "in the glow's violet";
    EXPECT_GT(near.r, near.g);
    // x = 344 still lies inside the quad, which ends at 352. Darkness here therefore comes from
    // the glow's radius of 4 and not from the edge of the sprite.
    Color4B far = haloAt(true, 8);
    EXPECT_LT(far.b, 8) << "twice the radius out there is no halo";
    EXPECT_LT(haloAt(false, 1).b, 8) << "without the effect nothing is around the square";
    EXPECT_GT(haloAt(true, 1).b, haloAt(true, 3).b) << "the halo fades outwards";
}

// The glow colour has little red and no blue, so any tint spilling over the white square would
// show as a drop in those two channels.
TEST_F(EffectsRender, TheGlowKeepsThePictureItself) {
    Scene* scene = Scene::create();
    Sprite* sprite = square(scene);
    ShaderHelper::getInstance()->glowSprite(sprite, Color4F(0.2f, 1, 0, 1), 4.0f, 0.9f);
    Frame frame = render(scene);
    Color4B centre = frame.at(320, 480);
    EXPECT_GT(centre.r, 250);
    EXPECT_GT(centre.g, 250);
    EXPECT_GT(centre.b, 250);
}

// Both sprites use the same colour and differ only in their program. They cover x 150 to 250 and
// 390 to 490, so neither sample touches the other sprite.
TEST_F(EffectsRender, TheGreyProgramTurnsAColouredButtonGrey) {
    Scene* scene = Scene::create();
    Sprite* normal = Sprite::createWithTexture(solidTexture(100, 60, Color4B(40, 200, 90, 255)));
    normal->setPosition(200, 480);
    scene->addChild(normal);
    Sprite* greyed = Sprite::createWithTexture(solidTexture(100, 60, Color4B(40, 200, 90, 255)));
    greyed->setPosition(440, 480);
    greyed->setProgramState(ProgramState::create(
        ProgramCache::getInstance()->getProgram(ProgramCache::kPositionTextureColorGrey)));
    scene->addChild(greyed);
    Frame frame = render(scene);

    Color4B colour = frame.at(200, 480), grey = frame.at(440, 480);
    EXPECT_GT(colour.g, colour.r + 100);
    EXPECT_NEAR(grey.r, grey.g, 2);
    EXPECT_NEAR(grey.g, grey.b, 2);
    // 11.96 + 117.4 + 10.26 = 139.62, so each grey channel should be close to 140. A plain average
    // of the three channels would give 110 and fail.
    EXPECT_NEAR(grey.r, 0.299 * 40 + 0.587 * 200 + 0.114 * 90, 3) << "the luminance of the colour";
}

// Supplies the noise picture that the black hole is made from. It is registered after the base has
// opened the GL view and removed before the base ends the director.
class BlackHole : public EffectsRender {
protected:
    void SetUp() override {
        EffectsRender::SetUp();
        // The noise frame sits inside a larger sheet, as it does in the game's atlas.
        std::mt19937 random(7);
        // Everything starts at 255 so that alpha stays opaque; the loop then writes one random
        // byte to all three colour channels of a pixel, giving grey noise. The fixed seed repeats
        // the same noise in every run.
        std::vector<uint8_t> rgba(256 * 256 * 4, 255);
        for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 1] = rgba[i + 2] = random() & 0xff;
        Texture2D* sheet = Texture2D::createWithPixels(256, 256, std::move(rgba));
        // The frame spans 64 to 192 across and 32 to 160 down, with more noise on every side. Its
        // texture coordinates are thus 0.25 to 0.75 and 0.125 to 0.625, not 0 to 1, which the
        // effect has to allow for.
        SpriteFrameCache::getInstance()->addSpriteFrame(SpriteFrame::create(sheet, Rect(64, 32, 128, 128)),
                                                        ShaderHelper::kNoiseFrame);
    }
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        EffectsRender::TearDown();
    }

    // `_time` is set before drawing because the renderer's clock reads it during the frame. The
    // check is an EXPECT with an early return, since a fatal ASSERT cannot be used in a function
    // that returns a value.
    Frame holeAt(float direction, float time) {
        _time = time;
        Scene* scene = Scene::create();
        Sprite* hole = ShaderHelper::getInstance()->createBlackHole(direction);
        EXPECT_NE(hole, nullptr);
        if (!hole) return Frame();
        hole->setPosition(320, 480);
        hole->setScale(2.0f);
        scene->addChild(hole);
        return render(scene);
    }
};

// Brightness on a ring around (320, 480) of radius `r`, sampled every degree (counter-clockwise from +x).
std::vector<float> ring(const Frame& frame, float r) {
    std::vector<float> values;
    for (int deg = 0; deg < 360; ++deg) {
        float a = degreesToRadians(static_cast<float>(deg));
        Color4B c =
            frame.at(int(std::lround(320 + r * std::cos(a))), int(std::lround(480 + r * std::sin(a))));
        // The sum of three channels, from 0 for black to 765 for white; alpha is left out.
        values.push_back(c.r + c.g + c.b);
    }
    return values;
}

// The turn (degrees, counter-clockwise positive) that best maps ring `a` onto ring `b`.
int bestTurn(const std::vector<float>& a, const std::vector<float>& b) {
    int best = 0;
    double bestError = 1e300;
    // A picture turned by +19 degrees moves the value at a[0] to b[19], so the squared error is
    // smallest at shift 19. Adding 360 keeps the index from going negative: i = 0 with shift -60
    // reads b[300]. Both rings need 360 values, and on a tie the lowest shift wins.
    for (int shift = -60; shift <= 60; ++shift) {
        double error = 0;
        for (int i = 0; i < 360; ++i) {
            double d = b[(i + shift + 360) % 360] - a[i];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = shift;
        }
    }
    return best;
}

TEST_F(BlackHole, IsBlackInTheMiddleAndFadesAtTheRim) {
    Frame frame = holeAt(1.0f, 0.0f);
    Color4B centre = frame.at(320, 480);
    EXPECT_LT(centre.r + centre.g + centre.b, 30);
    int swirl = 0;
    // Counts the degrees whose summed brightness passes 60; more than 90 of 360 means that over a
    // quarter of the ring is lit.
    for (float v : ring(frame, 80)) swirl += v > 60 ? 1 : 0;
    EXPECT_GT(swirl, 90) << "the violet swirl shows between centre and rim";
    // 125 points both right and up is about 177 points from the centre along the diagonal.
    Color4B corner = frame.at(320 + 125, 480 + 125);
    EXPECT_EQ(corner.r + corner.g + corner.b, 0) << "outside the disc nothing is drawn";
}

// Both pictures of a pair use the same noise and direction and differ only in the clock, so the
// shift between their rings is the turn itself. The expected 19 degrees lie well within the 60
// that `bestTurn` searches.
TEST_F(BlackHole, TurnsTheWayItsDirectionSays) {
    const float radius = 90;
    for (float direction : {1.0f, -1.0f}) {
        std::vector<float> before = ring(holeAt(direction, 0.0f), radius);
        std::vector<float> after = ring(holeAt(direction, 0.25f), radius);
        int turn = bestTurn(before, after);
        // 1.3 radians per second: about 19 degrees in a quarter second.
        EXPECT_NEAR(turn, direction * 19, 4) << "direction " << direction;
    }
}

}  // namespace
