/*
 * Draws small scenes through the real GL renderer and compares single pixels of the captured frame
 * with colours worked out by hand. The tests build a scene from solid-colour sprites or shapes,
 * pass it to the fixture's render() and probe points just inside and just outside the expected
 * edges. They cover colour and blending, placement, draw order, clipping, a window whose shape
 * differs from the design, the stencil buffer and filled shapes. In the fixture's own window a
 * pixel equals a world point, but in the landscape window probes are in pixels and have to be
 * converted.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include <GLES2/gl2.h>

#include "engine/app/Director.h"
#include "engine/platform/sdl/GLView.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/Texture2D.h"
#include "tests/render/RenderFixture.h"

using namespace engine;

namespace {

// The tolerance absorbs rounding in blending and in the 8-bit frame buffer. Alpha is not compared,
// so the alpha in an expected colour has no effect on the result.
bool near(const Color4B& a, const Color4B& b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

std::string describe(const Color4B& c) {
    return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

// One sprite and the two probes that check it. The test draws a 40 × 20 texture, so `inside` and
// `outside` have to be chosen for that size after scale and rotation.
struct SpriteCase {
    const char* name;
    // The texture's colour with straight alpha; `tint` multiplies it and `opacity` fades it
    // further.
    Color4B texel;
    Color3B tint;
    uint8_t opacity;
    Vec2 position;
    float scale;
    // In degrees, clockwise.
    float rotation;
    Vec2 inside;   // a world point the sprite covers
    Vec2 outside;  // a world point it does not
    Color4B expected;
};

class SpriteColour : public RenderTest, public ::testing::WithParamInterface<SpriteCase> {};

// The sprite is centred on its position, so unscaled it reaches 20 points to each side and 10 up
// and down. One probe proves the colour, the other that the sprite ends where it should.
TEST_P(SpriteColour, DrawsItsColourAtItsPlaceAndNothingElsewhere) {
    const SpriteCase& c = GetParam();
    Scene* scene = Scene::create();
    Sprite* sprite = Sprite::createWithTexture(solidTexture(40, 20, c.texel));
    sprite->setPosition(c.position);
    sprite->setScale(c.scale);
    sprite->setRotation(c.rotation);
    sprite->setColor(c.tint);
    sprite->setOpacity(c.opacity);
    scene->addChild(sprite);

    Frame frame = render(scene);
    Color4B in = frame.at(int(c.inside.x), int(c.inside.y));
    EXPECT_TRUE(near(in, c.expected)) << describe(in) << " instead of " << describe(c.expected);
    Color4B out = frame.at(int(c.outside.x), int(c.outside.y));
    // Black is the clear colour, so any other value means the sprite reaches too far.
    EXPECT_TRUE(near(out, Color4B(0, 0, 0, 255))) << "background was " << describe(out);
}

// Probes sit close to the edges. Plain covers x 80 to 120 and y 790 to 810, so (115, 805) is in
// and (125, 800) is out. ScaledUp is 120 × 60 and ends at x 380, between its probes at 370 and
// 385. RotatedAQuarterClockwise stands 40 high, from y 460 to 500, so (320, 465) is covered only
// if the rotation took place. The two half-transparent cases expect 255 × 128 / 255 = 128 over
// black, which would come out darker if alpha were applied twice.
INSTANTIATE_TEST_SUITE_P(Cases, SpriteColour,
                         ::testing::Values(SpriteCase{"Plain",
                                                      {255, 0, 0, 255},
                                                      {255, 255, 255},
                                                      255,
                                                      {100, 800},
                                                      1,
                                                      0,
                                                      {115, 805},
                                                      {125, 800},
                                                      {255, 0, 0, 255}},
                                           SpriteCase{"TintedByNodeColour",
                                                      {255, 255, 255, 255},
                                                      {0, 128, 255},
                                                      255,
                                                      {320, 480},
                                                      1,
                                                      0,
                                                      {320, 480},
                                                      {320, 495},
                                                      {0, 128, 255, 255}},
                                           SpriteCase{"HalfOpaqueOverBlack",
                                                      {255, 255, 255, 255},
                                                      {255, 255, 255},
                                                      128,
                                                      {320, 480},
                                                      1,
                                                      0,
                                                      {320, 480},
                                                      {345, 480},
                                                      {128, 128, 128, 255}},
                                           SpriteCase{"HalfTransparentTexel",
                                                      {0, 255, 0, 128},
                                                      {255, 255, 255},
                                                      255,
                                                      {320, 480},
                                                      1,
                                                      0,
                                                      {320, 480},
                                                      {300, 492},
                                                      {0, 128, 0, 255}},
                                           SpriteCase{"ScaledUp",
                                                      {255, 255, 0, 255},
                                                      {255, 255, 255},
                                                      255,
                                                      {320, 480},
                                                      3,
                                                      0,
                                                      {370, 505},
                                                      {385, 480},
                                                      {255, 255, 0, 255}},
                                           SpriteCase{"RotatedAQuarterClockwise",
                                                      {0, 0, 255, 255},
                                                      {255, 255, 255},
                                                      255,
                                                      {320, 480},
                                                      1,
                                                      90,
                                                      {320, 465},
                                                      {340, 480},
                                                      {0, 0, 255, 255}}),
                         [](const auto& info) { return std::string(info.param.name); });

class SpriteOrder : public RenderTest {};

// The sprites span x 180 to 220 (red), 190 to 230 (green) and 220 to 260 (blue). At 205 and 215
// red and green overlap, and red wins although it was added first. At 225 green and blue overlap
// with equal orders, so the one added later is on top.
TEST_F(SpriteOrder, GlobalZOrderBeatsTreeOrderAndEqualOrdersKeepIt) {
    Scene* scene = Scene::create();
    Sprite* raised = Sprite::createWithTexture(solidTexture(40, 40, Color4B(255, 0, 0, 255)));
    raised->setPosition(200, 500);
    raised->setGlobalZOrder(5);
    scene->addChild(raised);
    Sprite* later = Sprite::createWithTexture(solidTexture(40, 40, Color4B(0, 255, 0, 255)));
    later->setPosition(210, 500);
    scene->addChild(later);
    Sprite* last = Sprite::createWithTexture(solidTexture(40, 40, Color4B(0, 0, 255, 255)));
    last->setPosition(240, 500);
    scene->addChild(last);

    Frame frame = render(scene);
    EXPECT_TRUE(near(frame.at(205, 500), Color4B(255, 0, 0, 255)))
        << "the raised sprite covers the later one";
    EXPECT_TRUE(near(frame.at(225, 500), Color4B(0, 0, 255, 255))) << "equal orders draw in tree order";
    EXPECT_TRUE(near(frame.at(215, 500), Color4B(255, 0, 0, 255)));
}

// Draws its children clipped to its own content rectangle.
class ClipNode : public Node {
public:
    // The node is autoreleased, so a caller has to add it to a parent, which keeps it alive.
    static ClipNode* create() {
        auto* node = new ClipNode();
        node->autorelease();
        return node;
    }
    // The clip rectangle is the content box moved to world space by this node's transform followed
    // by its parent's. Node::visit is given the parent's transform, not `world`, or the node's own
    // would be applied twice. Push and pop have to stay paired around the children; a clip left on
    // the stack would also cut nodes visited later.
    void visit(Renderer& renderer, const AffineTransform& parent, bool dirty) override {
        AffineTransform world = getNodeToParentTransform().then(parent);
        renderer.pushClipRect(world.apply(Rect(Vec2(), getContentSize())));
        Node::visit(renderer, parent, dirty);
        renderer.popClipRect();
    }
};

// The clip covers x 300 to 400 and y 400 to 500. The white sprite is centred at (350, 450) and
// would reach from x 200 to 500 on its own, so the probes at 290 and 410 are black only because of
// the clip. The red sprite lies wholly outside that rectangle and is visited after it, so it shows
// only if the clip was popped.
TEST_F(SpriteOrder, AClipRectangleCutsWhatIsDrawnInsideIt) {
    Scene* scene = Scene::create();
    ClipNode* clip = ClipNode::create();
    clip->setContentSize(Size(100, 100));
    clip->setPosition(300, 400);
    scene->addChild(clip);
    Sprite* wide = Sprite::createWithTexture(solidTexture(300, 40, Color4B(255, 255, 255, 255)));
    wide->setPosition(50, 50);
    clip->addChild(wide);
    Sprite* free = Sprite::createWithTexture(solidTexture(20, 20, Color4B(255, 0, 0, 255)));
    free->setPosition(100, 100);
    scene->addChild(free);

    Frame frame = render(scene);
    EXPECT_TRUE(near(frame.at(350, 450), Color4B(255, 255, 255, 255)));
    EXPECT_TRUE(near(frame.at(290, 450), Color4B(0, 0, 0, 255))) << "left of the clip";
    EXPECT_TRUE(near(frame.at(410, 450), Color4B(0, 0, 0, 255))) << "right of the clip";
    EXPECT_TRUE(near(frame.at(100, 100), Color4B(255, 0, 0, 255))) << "after the pop nothing is clipped";
}

class LandscapeWindow : public RenderTest {
protected:
    // A 900 x 600 window instead of the fixture's portrait one, the design fitted by the Portrait policy.
    void SetUp() override {
        // The base fixture opens its own window first, and the next lines take it down again in
        // the order TearDown uses: the director with its renderer, then the view. What else the
        // base sets, such as the resource root, is not repeated here.
        RenderTest::SetUp();
        Director::getInstance()->end();
        _view->release();
        // Overwrites the released pointer at once. If creation fails it is null, and TearDown then
        // skips the release.
        _view = GLView::create("landscape", 900, 600, false);
        ASSERT_NE(_view, nullptr);
        _view->retain();
        Director* director = Director::getInstance();
        // The size is read back from the view and not assumed, because a framebuffer may have more
        // pixels than the window has units.
        const Size frame = _view->getFramebufferSize();
        director->setFrameSize(frame);
        director->setDesignResolutionSize(640, 960, ResolutionPolicy::Portrait);
        auto renderer = std::make_unique<GLRenderer>(int(frame.width), int(frame.height));
        // The earlier renderer went with the director's end(), and render() captures through this
        // pointer, so it must be set to the new one.
        _renderer = renderer.get();
        director->setRenderer(std::move(renderer));
    }
};

// The scale is 600 / 960 = 0.625, so a world point (x, y) lies at pixel (250 + 0.625x, 0.625y).
// The probes below are given in such pixels, since Frame::at reads the captured image directly.
TEST_F(LandscapeWindow, ThePortraitDesignIsDrawnAsHighAsTheWindowBetweenBars) {
    Scene* scene = Scene::create();
    // The whole design in white, a red square at its bottom-left corner and a clip in its middle.
    Sprite* design = Sprite::createWithTexture(solidTexture(640, 960, Color4B(255, 255, 255, 255)));
    design->setPosition(320, 480);
    scene->addChild(design);
    Sprite* corner = Sprite::createWithTexture(solidTexture(64, 64, Color4B(255, 0, 0, 255)));
    corner->setPosition(32, 32);
    scene->addChild(corner);
    ClipNode* clip = ClipNode::create();
    clip->setContentSize(Size(160, 160));
    clip->setPosition(240, 400);
    scene->addChild(clip);
    Sprite* blue = Sprite::createWithTexture(solidTexture(640, 40, Color4B(0, 0, 255, 255)));
    // In the clip's space, so the band is centred at world (320, 480). It is 640 wide and would
    // cross the whole design if the clip did not cut it.
    blue->setPosition(80, 80);
    clip->addChild(blue);

    Frame frame = render(scene);
    ASSERT_EQ(frame.image.width, 900);
    ASSERT_EQ(frame.image.height, 600);
    // 960 points in 600 pixels: the design is 400 pixels wide, from x 250 to 650.
    EXPECT_TRUE(near(frame.at(450, 100), Color4B(255, 255, 255, 255)));
    // The bars have to stay at the clear colour: x 240 is 10 pixels left of the design and x 660
    // is 10 pixels right of it.
    EXPECT_TRUE(near(frame.at(240, 300), Color4B(0, 0, 0, 255))) << "left bar";
    EXPECT_TRUE(near(frame.at(660, 300), Color4B(0, 0, 0, 255))) << "right bar";
    EXPECT_TRUE(near(frame.at(255, 5), Color4B(255, 0, 0, 255))) << "the design's corner";
    // The red square is 64 points wide, which is 40 pixels, so pixel 290 is the first white one
    // beside it.
    EXPECT_TRUE(near(frame.at(250 + 40, 300), Color4B(255, 255, 255, 255)));
    // The clip (points 240..400 across) cuts the blue band at pixels 400 and 500.
    const int band = static_cast<int>((400 + 80) * 0.625f);
    // The band's middle is at 480 × 0.625 = 300 pixels. The probes at 390 and 510 lie 10 pixels
    // beyond the clip's edges and find the white design again, which shows that the clip rectangle
    // is scaled and shifted along with the drawing.
    EXPECT_TRUE(near(frame.at(450, band), Color4B(0, 0, 255, 255))) << "inside the clip";
    EXPECT_TRUE(near(frame.at(390, band), Color4B(255, 255, 255, 255))) << "left of the clip";
    EXPECT_TRUE(near(frame.at(510, band), Color4B(255, 255, 255, 255))) << "right of the clip";
    // A click on the design's corner lands on its corner.
    const Vec2 world = Director::getInstance()->convertToGL(Vec2(251, 599));
    EXPECT_NEAR(world.x, 1.6f, 0.1f);
    EXPECT_NEAR(world.y, 1.6f, 0.1f);
}

class DrawingBasics : public RenderTest {};

// The query needs a current GL context, which the fixture's SetUp has made. A driver may grant
// more bits than requested, so the check is for at least eight.
TEST_F(DrawingBasics, TheContextHasTheEightBitStencilItAskedFor) {
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    EXPECT_GE(bits, 8);
}

// The rectangle is given by two opposite corners and ends at y 150, so the probe at 160 must be
// background. The dot has a radius of 30, so a point 40 above its centre is outside it.
TEST_F(DrawingBasics, DrawNodesFillTheirShapesInTheirColours) {
    Scene* scene = Scene::create();
    DrawNode* shapes = DrawNode::create();
    shapes->drawSolidRect(Vec2(100, 100), Vec2(200, 150), Color4F(0, 1, 0, 1));
    shapes->drawDot(Vec2(400, 600), 30, Color4F(1, 0, 1, 0.5f));
    scene->addChild(shapes);
    Frame frame = render(scene);
    EXPECT_TRUE(near(frame.at(150, 125), Color4B(0, 255, 0, 255)));
    EXPECT_TRUE(near(frame.at(150, 160), Color4B(0, 0, 0, 255)));
    // Half of 255 is 127.5 and may round either way, hence the slightly wider tolerance.
    EXPECT_TRUE(near(frame.at(400, 600), Color4B(128, 0, 128, 255), 4)) << "half transparent over black";
    EXPECT_TRUE(near(frame.at(400, 640), Color4B(0, 0, 0, 255)));
}

}  // namespace
