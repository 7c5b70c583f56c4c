/*
 * Checks the drawn rope: a chain of points joined by sticks, with one sprite per stick, laid along
 * a physics rope between two bodies. Chain coordinates are in rope units, 100 to the metre, while
 * sprites are placed in world metres. A frame runs in a fixed order: the world steps, `update`
 * moves the chain to the new body positions, and `updateSprites` follows the chain. The tests
 * cover size, starting layout, pinned ends, exact arithmetic and the chain without its sprites.
 */
#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include <cmath>
#include <vector>

#include "engine/physics/Rope.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/Texture2D.h"
#include "game/level/VPoint.h"
#include "game/level/VRope.h"
#include "game/level/VStick.h"

namespace {

// An anchor at the origin and a ball 2 m to its right (or as far as asked), tied by a taut rope, and a
// rope sheet on a draw node, as the racers have them.
class VRopeTest : public ::testing::Test {
protected:
    // The draw node is retained because the test keeps using it beyond its creation. The sheet
    // must be its child before a chain is built, as the chain's sprites become children of the
    // same node.
    void SetUp() override {
        drawNode = engine::Node::create();
        drawNode->retain();
        texture = engine::Texture2D::createWithPixels(32, 16, std::vector<uint8_t>(32 * 16 * 4, 255));
        sheet = engine::SpriteBatchNode::createWithTexture(texture);
        drawNode->addChild(sheet);
        b2BodyDef def;
        anchor = world.CreateBody(&def);
        def.type = b2_dynamicBody;
        ball = world.CreateBody(&def);
    }
    // Gives up the test's own hold first, then drains the pool so that autoreleased nodes do not
    // pile up from one test to the next.
    void TearDown() override {
        drawNode->release();
        engine::AutoreleasePool::shared().drain();
    }

    // Moves the ball before tying, since the taut rope takes its length from the distance between
    // the bodies at that moment. The ball's velocity is left as it was.
    engine::Rope tie(b2Vec2 ballAt) {
        ball->SetTransform(ballAt, 0.0f);
        return engine::Rope::tieTaut(anchor, ball);
    }

    b2World world{b2Vec2(0.0f, -10.0f)};
    b2Body* anchor = nullptr;
    b2Body* ball = nullptr;
    engine::Node* drawNode = nullptr;
    engine::Texture2D* texture = nullptr;
    engine::SpriteBatchNode* sheet = nullptr;
};

TEST_F(VRopeTest, ChainSizeFollowsTheRopeLength) {
    struct Case {
        float length;
        int points;
    };
    // About 20 points a metre: 0.7 m gives 14. At 0.05 m that would be a single point, which can't
    // form a stick, and the chain is expected to be empty.
    for (const Case& c : {Case{2.0f, 40}, Case{0.7f, 14}, Case{1.3f, 26}, Case{0.05f, 0}}) {
        engine::Rope rope = tie(b2Vec2(c.length, 0.0f));
        VRope chain(rope, sheet);
        EXPECT_EQ(chain.getCount(), c.points) << c.length;
        EXPECT_EQ(chain.getPoints().size(), static_cast<size_t>(c.points)) << c.length;
        // The check for more than one point keeps an empty chain from giving -1 sticks, which
        // would turn into a huge `size_t`.
        const size_t sticks = c.points > 1 ? c.points - 1 : 0;
        EXPECT_EQ(chain.getSticks().size(), sticks) << c.length;
        EXPECT_EQ(chain.getSprites().size(), sticks) << c.length;
        // A rope too short to draw still takes a frame without failing.
        chain.update(1.0f / 60.0f);
        chain.updateSprites();
        chain.removeSprites();
        rope.destroy();
    }
    EXPECT_EQ(drawNode->getChildrenCount(), 1u);  // only the sheet is left
}

TEST_F(VRopeTest, ThePointsStartTautOnTheLineTowardsTheBall) {
    engine::Rope rope = tie(b2Vec2(2.0f, 0.0f));
    VRope chain(rope, sheet);
    const auto& points = chain.getPoints();
    ASSERT_EQ(points.size(), 40u);
    for (size_t i = 0; i < points.size(); ++i) {
        // 40 points leave 39 gaps, so the full spacing is 200 / 39 = 5.13 units, and the 0.9
        // factor draws it in to 4.62. Point 39 then lies at 180.
        EXPECT_NEAR(points[i]->x, 200.0f / 39.0f * 0.9f * static_cast<float>(i), 1e-3f) << i;
        EXPECT_FLOAT_EQ(points[i]->y, 0.0f);
        EXPECT_EQ(points[i]->oldX, points[i]->x);
    }
    // The last point lies at 0.9 × 2 m from the anchor, in rope units.
    EXPECT_NEAR(points.back()->x, 180.0f, 1e-3f);
    EXPECT_NEAR(chain.getSticks()[0]->getRestLength(), 200.0f / 39.0f * 0.9f, 1e-4f);
    // Sprites sit on the sticks' midpoints in world units, one texture span of the stick spacing each.
    const engine::Sprite* first = chain.getSprites()[0];
    EXPECT_NEAR(first->getPositionX(), 0.5f * 200.0f / 39.0f * 0.9f * 0.01f, 1e-5f);
    EXPECT_FLOAT_EQ(first->getScale(), 0.01f);
    // The sprite's width is the full 5.13-unit spacing, without the 0.9 that shortens the sticks,
    // so neighbouring sprites overlap slightly.
    EXPECT_NEAR(first->getContentSize().width, 200.0f / 39.0f, 1e-4f);
    EXPECT_EQ(first->getParent(), drawNode);
    EXPECT_TRUE(texture->isRepeat());
}

TEST_F(VRopeTest, AfterEveryUpdateTheEndsArePinnedToTheAnchors) {
    engine::Rope rope = tie(b2Vec2(1.2f, -1.0f));
    VRope chain(rope, sheet);
    for (int frame = 0; frame < 30; ++frame) {
        world.Step(1.0f / 60.0f, 8, 3);
        chain.update(1.0f / 60.0f);
        chain.updateSprites();
        const b2Vec2 a = 100.0f * anchor->GetPosition();
        const b2Vec2 b = 100.0f * ball->GetPosition();
        // Exact equality is meant: the ends are set from the body positions, not pulled towards
        // them by the sticks.
        EXPECT_EQ(chain.getPoints().front()->x, a.x);
        EXPECT_EQ(chain.getPoints().front()->y, a.y);
        EXPECT_EQ(chain.getPoints().back()->x, b.x);
        EXPECT_EQ(chain.getPoints().back()->y, b.y);
        for (const VPoint* p : chain.getPoints()) ASSERT_TRUE(std::isfinite(p->x) && std::isfinite(p->y));
    }
    // The chain sags below the straight line between its ends under its own gravity.
    const VPoint* middle = chain.getPoints()[chain.getCount() / 2];
    const b2Vec2 a = 100.0f * anchor->GetPosition();
    const b2Vec2 b = 100.0f * ball->GetPosition();
    // Height of the straight line at the middle point's x. The division needs the two ends at
    // different x, which holds as the ball starts 1.2 m to the side.
    const float lineY = a.y + (b.y - a.y) * (middle->x - a.x) / (b.x - a.x);
    EXPECT_LT(middle->y, lineY);
}

TEST_F(VRopeTest, AnUpdateIsOnePassAfterTheOtherBitForBit) {
    // Every length from a two-point chain up, on a swinging ball: the chain must end where 100 plain
    // passes (pin both ends, contract every stick in order) would put it, to the last bit.
    for (float length : {0.1f, 0.15f, 0.5f, 1.33f, 2.0f}) {
        // The factors 0.6 and 0.8 form a 3-4-5 triangle, so the ball hangs exactly `length` away:
        // 2 m puts it at (1.2, -1.6).
        engine::Rope rope = tie(b2Vec2(length * 0.6f, -length * 0.8f));
        ball->SetLinearVelocity(b2Vec2(3.0f, 1.0f));
        VRope chain(rope, sheet);
        ASSERT_GE(chain.getCount(), 2) << length;
        std::vector<VPoint> points;
        for (const VPoint* p : chain.getPoints()) points.push_back(*p);
        std::vector<VStick> sticks;
        // The sticks keep pointers into `points`, so the vector must be complete before this loop
        // and must not grow afterwards.
        for (size_t i = 0; i + 1 < points.size(); ++i) sticks.emplace_back(&points[i], &points[i + 1]);
        for (int frame = 0; frame < 20; ++frame) {
            world.Step(1.0f / 60.0f, 8, 3);
            chain.update(1.0f / 60.0f);
            const b2Vec2 a = 100.0f * anchor->GetPosition();
            const b2Vec2 b = 100.0f * ball->GetPosition();
            // Gravity and motion apply to inner points alone. A two-point chain, as at 0.1 m, has
            // none, and the loop is skipped.
            for (size_t i = 1; i + 1 < points.size(); ++i) {
                points[i].applyGravity(1.0f / 60.0f);
                points[i].update();
            }
            for (int pass = 0; pass < 100; ++pass) {
                points.front().setPos(a.x, a.y);
                points.back().setPos(b.x, b.y);
                for (VStick& stick : sticks) stick.contract();
            }
            // The last pass ends with contractions, which can shift the end points, so they are
            // pinned once more.
            points.front().setPos(a.x, a.y);
            points.back().setPos(b.x, b.y);
            for (size_t i = 0; i < points.size(); ++i) {
                ASSERT_EQ(chain.getPoints()[i]->x, points[i].x)
                    << length << " m, frame " << frame << ", point " << i;
                ASSERT_EQ(chain.getPoints()[i]->y, points[i].y)
                    << length << " m, frame " << frame << ", point " << i;
                // The old positions must match too, because the next frame's movement starts from
                // them and a difference would show up later.
                ASSERT_EQ(chain.getPoints()[i]->oldX, points[i].oldX) << length;
                ASSERT_EQ(chain.getPoints()[i]->oldY, points[i].oldY) << length;
            }
        }
    }
}

TEST_F(VRopeTest, RemovingTheSpritesKeepsTheChain) {
    engine::Rope rope = tie(b2Vec2(2.0f, 0.0f));
    VRope chain(rope, sheet);
    // The sheet itself plus 39 sprites, one for each stick.
    EXPECT_EQ(drawNode->getChildrenCount(), 40u);
    chain.removeSprites();
    EXPECT_EQ(drawNode->getChildrenCount(), 1u);
    EXPECT_TRUE(chain.getSprites().empty());
    EXPECT_EQ(chain.getPoints().size(), 40u);
    EXPECT_EQ(chain.getSticks().size(), 39u);
    chain.update(1.0f / 60.0f);
    // With the sprites gone, both calls must still work, since the chain goes on without being
    // drawn.
    chain.updateSprites();
}

TEST_F(VRopeTest, WithoutASheetTheChainIsBuiltButNotDrawn) {
    engine::Rope rope = tie(b2Vec2(1.0f, 0.0f));
    VRope chain(rope, nullptr);
    EXPECT_EQ(chain.getCount(), 20);
    EXPECT_TRUE(chain.getSprites().empty());
}

}  // namespace
