/*
 * Draws small scenes through a renderer that records instead of painting, then checks the
 * vertices, text lines and clip rectangles it was given. The fixture hands the recorder to the
 * director, frame() runs one pass over the scene, and the tests read the recorded lists. The
 * recorder never clears these lists itself, so a test that draws several frames clears them or
 * looks at the last entry. Recorded positions are in world coordinates, with the node's own
 * position applied.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/NullRenderer.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/RenderCommands.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/Texture2D.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ScrollView.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// Keeps copies of what the nodes ask the renderer to draw.
class RecordingRenderer : public NullRenderer {
public:
    // The vertices and indices are copied out of the command so that they can be read after the
    // frame. The node and texture are plain pointers and are not kept alive by the record.
    struct Triangles {
        const Node* node;
        Texture2D* texture;
        std::vector<Vertex> vertices;
        std::vector<uint16_t> indices;
        BlendMode blend;
    };
    void drawTriangles(const TrianglesCommand& c) override {
        triangles.push_back({c.node,
                             c.texture,
                             {c.vertices, c.vertices + c.vertexCount},
                             {c.indices, c.indices + c.indexCount},
                             c.blend});
        events.push_back("triangles");
    }
    void drawText(const TextCommand& c) override {
        // The command holds a pointer to the lines, so the lines themselves are copied.
        texts.push_back(*c.lines);
        events.push_back("text");
    }
    void pushClipRect(const Rect& r) override {
        clips.push_back(r);
        events.push_back("push");
    }
    void popClipRect() override { events.push_back("pop"); }

    std::vector<Triangles> triangles;
    std::vector<std::vector<std::string>> texts;
    std::vector<Rect> clips;
    // The one list that keeps the order between different kinds of calls, needed to show that
    // content is drawn between the push and the pop of a clip.
    std::vector<std::string> events;
};

class DrawingTest : public UiFixture {
protected:
    void SetUp() override {
        UiFixture::SetUp();
        auto owned = std::make_unique<RecordingRenderer>();
        // Taken before the move, which leaves owned empty. The pointer is good only while the
        // director keeps this renderer.
        renderer = owned.get();
        Director::getInstance()->setRenderer(std::move(owned));
    }
    void frame() { runFrames(1); }

    RecordingRenderer* renderer = nullptr;  // owned by the director
};

// A 4 × 2 texture whose pixels need no decoding.
Texture2D* smallTexture() {
    // Four bytes for each of 4 * 2 pixels, all 255, make an opaque white picture.
    return Texture2D::createWithPixels(4, 2, std::vector<uint8_t>(4 * 2 * 4, 255));
}

TEST_F(DrawingTest, SpriteDrawsItsTextureRectangleAtItsPlace) {
    Sprite* sprite = Sprite::createWithTexture(smallTexture());
    // The content size follows the rectangle. Centred at (100, 50), a 2 × 2 sprite reaches from
    // (99, 49) to (101, 51).
    sprite->setTextureRect(Rect(1, 0, 2, 2));
    EXPECT_EQ(sprite->getContentSize(), Size(2, 2));
    sprite->setPosition(100, 50);  // anchored at its centre
    sprite->setOpacity(128);
    sprite->setColor(Color3B(10, 20, 30));
    scene->addChild(sprite);
    frame();
    ASSERT_EQ(renderer->triangles.size(), 1u);
    const auto& t = renderer->triangles[0];
    ASSERT_EQ(t.vertices.size(), 4u);
    // Bottom-left corner: the bottom row of the rectangle (v = 1), u from x = 1 of 4.
    EXPECT_EQ(t.vertices[0].position, Vec2(99, 49));
    // v grows downwards in the picture, so the bottom edge has v = 1. u is 1 / 4 at the left and
    // (1 + 2) / 4 at the right.
    EXPECT_EQ(t.vertices[0].texCoord, Vec2(0.25f, 1.0f));
    EXPECT_EQ(t.vertices[3].position, Vec2(101, 51));
    EXPECT_EQ(t.vertices[3].texCoord, Vec2(0.75f, 0.0f));
    // Opacity becomes the alpha, and the colour is passed on without being multiplied by it.
    EXPECT_EQ(t.vertices[0].color, Color4B(10, 20, 30, 128));
    // The corners run bottom left, bottom right, top left, top right, and the two triangles share
    // the edge between corners 1 and 2.
    EXPECT_EQ(t.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));

    // A rectangle wider than the texture runs past u = 1 (the rope's repeat).
    renderer->triangles.clear();
    sprite->setTextureRect(Rect(0, 0, 8, 2));
    sprite->setFlippedX(true);
    frame();
    // The rectangle is 8 wide on a texture of 4, so u runs from 0 to 2. The horizontal flip swaps
    // the ends, which gives the left corner 2 and the right corner 0.
    EXPECT_EQ(renderer->triangles[0].vertices[0].texCoord, Vec2(2.0f, 1.0f));
    EXPECT_EQ(renderer->triangles[0].vertices[1].texCoord, Vec2(0.0f, 1.0f));
}

TEST_F(DrawingTest, HiddenAndTransparentNodesDrawNothing) {
    Sprite* sprite = Sprite::createWithTexture(smallTexture());
    scene->addChild(sprite);
    sprite->setOpacity(0);
    frame();
    // Opacity is restored first, so that in the second frame only the visible flag can keep the
    // sprite from being drawn.
    sprite->setOpacity(255);
    sprite->setVisible(false);
    frame();
    EXPECT_TRUE(renderer->triangles.empty());
}

TEST_F(DrawingTest, NineSliceKeepsTheCornersAndStretchesTheMiddle) {
    ui::ImageView* image = ui::ImageView::create("img/panel.png");  // 96 × 96
    image->setScale9Enabled(true);
    image->setCapInsets(30, 30, 30, 30);
    image->setContentSize({300, 100});
    // With the anchor at the bottom left and the node at the origin, the recorded positions equal
    // the node's own coordinates.
    image->setAnchorPoint({0, 0});
    scene->addChild(image);
    frame();
    ASSERT_EQ(renderer->triangles.size(), 1u);
    const auto& t = renderer->triangles[0];
    ASSERT_EQ(t.vertices.size(), 36u);  // nine quads
    // From here on this local hides the fixture's frame() method, so another pass cannot be drawn
    // by that name below.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("img/panel.png");
    Rect px = frame->getRectInPixels();
    // The picture is one part of a larger sheet, so texture coordinates are fractions of the
    // sheet's width, not of the picture's.
    float w = static_cast<float>(frame->getTexture()->getPixelsWide());
    // First quad: the bottom-left corner, 30 × 30 on screen and in the picture.
    EXPECT_EQ(t.vertices[0].position, Vec2(0, 0));
    EXPECT_EQ(t.vertices[3].position, Vec2(30, 30));
    EXPECT_FLOAT_EQ(t.vertices[3].texCoord.x - t.vertices[0].texCoord.x, 30 / w);
    // Middle quad stretches: 240 × 40 on screen from 36 × 36 of the picture.
    const Vertex* middle = &t.vertices[16];
    // The quads go row by row from the bottom with four vertices each, so the fifth starts at
    // index 16. It spans 300 - 2 * 30 = 240 by 100 - 2 * 30 = 40.
    EXPECT_EQ(middle[0].position, Vec2(30, 30));
    EXPECT_EQ(middle[3].position, Vec2(270, 70));
    EXPECT_FLOAT_EQ(middle[3].texCoord.x - middle[0].texCoord.x, (px.size.width - 60) / w);
    // Last quad: the top-right corner.
    EXPECT_EQ(t.vertices[35].position, Vec2(300, 100));
}

TEST_F(DrawingTest, ScrollViewClipsItsContentAndLabelsSendTheirLines) {
    ui::ScrollView* view = ui::ScrollView::create();
    view->setContentSize({200, 100});
    view->setPosition(50, 60);
    // A scroll bar would be drawn too and could add events to the exact list expected below.
    view->setScrollBarEnabled(false);
    ui::Text* label = ui::Text::create("one two", ui::Text::kDefaultFont, 24);
    // Narrow enough to break the label between its two words.
    label->setMaxWidth(50);
    view->getInnerContainer()->addChild(label);
    scene->addChild(view);
    frame();
    EXPECT_EQ(renderer->events, (std::vector<std::string>{"push", "text", "pop"}));
    // The clip is the view's rectangle in world coordinates, with the view's position as its
    // bottom left corner.
    EXPECT_EQ(renderer->clips[0], Rect(50, 60, 200, 100));
    EXPECT_EQ(renderer->texts[0], (std::vector<std::string>{"one", "two"}));
}

TEST_F(DrawingTest, DrawNodeShapesAreTrianglesInItsCoordinates) {
    DrawNode* draw = DrawNode::create(4.0f);
    draw->drawSolidRect({0, 0}, {10, 20}, Color4F(1, 0, 0, 1));
    // Shapes are stored as separate triangles: a rectangle takes two, so 6 vertices, and the line
    // after it starts at index 6.
    EXPECT_EQ(draw->getVertices().size(), 6u);
    draw->drawLine({0, 0}, {10, 0}, Color4F(0, 1, 0, 0.5f));
    ASSERT_EQ(draw->getVertices().size(), 12u);
    // The line is 4 wide: 2 on each side.
    EXPECT_EQ(draw->getVertices()[6].position, Vec2(0, -2));
    // Colour parts go from 0..1 to 0..255 with rounding: 0.5 * 255 = 127.5 becomes 128.
    EXPECT_EQ(draw->getVertices()[6].color, Color4B(0, 255, 0, 128));
    draw->drawDot({5, 5}, 3, Color4F(1, 1, 1, 1));
    // Only growth is checked, so the number of triangles that make up a dot may change.
    EXPECT_GT(draw->getVertices().size(), 12u);
    draw->setPosition(100, 0);
    scene->addChild(draw);
    frame();
    // The three shapes go to the renderer as one command, without a texture.
    ASSERT_EQ(renderer->triangles.size(), 1u);
    EXPECT_EQ(renderer->triangles[0].texture, nullptr);
    // The stored corner (10, 20) is moved by the node's position (100, 0) only when it is drawn.
    EXPECT_EQ(renderer->triangles[0].vertices[2].position, Vec2(110, 20));
    draw->clear();
    EXPECT_TRUE(draw->getVertices().empty());
}

TEST_F(DrawingTest, ParticlesEmitWhileActiveAndFinishTheirLivesAfterStop) {
    ParticleSystem* particles = ParticleSystem::create();
    ParticleSystem::Config c;
    c.totalParticles = 50;
    c.life = 1.0f;
    c.emissionRate = 20.0f;
    c.speed = 100.0f;
    c.angle = 90.0f;
    c.positionType = ParticleSystem::PositionType::Grouped;
    particles->setConfig(c);
    particles->setSpriteFrame(SpriteFrameCache::getInstance()->getSpriteFrameByName("img/particle.png"));
    scene->addChild(particles);
    EXPECT_TRUE(particles->isActive());
    runFrames(30);  // half a second at 20 per second
    // 0.5 s * 20 = 10, and none has died yet because each lives for 1 s. The margin of one allows
    // for rounding of the frame times.
    EXPECT_NEAR(static_cast<double>(particles->getParticleCount()), 10.0, 1.0);
    runFrames(60);  // steady state: one second of life at 20 per second
    // After 1.5 s about 30 were emitted and the first 10 have died. The limit of 50 is not
    // reached, so the rate and the life alone set the count.
    EXPECT_NEAR(static_cast<double>(particles->getParticleCount()), 20.0, 1.0);
    ASSERT_FALSE(renderer->triangles.empty());
    EXPECT_EQ(renderer->triangles.back().blend, BlendMode::Additive);
    // Emitted upwards: every particle is above the emitter.
    for (const Vertex& v : renderer->triangles.back().vertices) EXPECT_GT(v.position.y, -20.0f);

    // Stopping ends only the emission. After 30 frames the youngest particles still have half a
    // second left; after 70, about 1.17 s, the last one has outlived its 1 s.
    particles->stopSystem();
    EXPECT_FALSE(particles->isActive());
    runFrames(30);
    EXPECT_GT(particles->getParticleCount(), 0u);
    runFrames(40);
    EXPECT_EQ(particles->getParticleCount(), 0u);
    particles->resetSystem();
    EXPECT_TRUE(particles->isActive());
    // A tenth of a second at 20 per second is enough for about two new particles.
    runFrames(6);
    EXPECT_GT(particles->getParticleCount(), 0u);
}

TEST_F(DrawingTest, ParticlesWithADurationStopByThemselvesAndAHugeRateIsCapped) {
    ParticleSystem* particles = ParticleSystem::create();
    ParticleSystem::Config c;
    c.totalParticles = 100;
    c.duration = 0.5f;
    // One frame would ask for more than 1e28 particles, far beyond any integer counter, so the
    // amount must be limited to the free places. The first frame then fills exactly the 100
    // allowed.
    c.emissionRate = 1e30f;
    particles->setConfig(c);
    scene->addChild(particles);
    runFrames(1);
    EXPECT_EQ(particles->getParticleCount(), 100u);
    // 41 frames are about 0.68 s, past the duration of 0.5 s, so the system turns inactive without
    // a call to stopSystem.
    runFrames(40);
    EXPECT_FALSE(particles->isActive());
}

}  // namespace
