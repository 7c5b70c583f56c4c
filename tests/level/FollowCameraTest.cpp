#include <gtest/gtest.h>

#include <box2d/box2d.h>

#include "engine/scene/Node.h"
#include "game/level/FollowCamera.h"

namespace {

using engine::Vec2;

constexpr float kDt = 1.0f / 60.0f;

// screen (640 × 960) → view (the level's scrollable area, 640 × 1500) → "worldNode" (metres, 100 points
// each, origin at the bottom centre), as the game layer sets them up.
class FollowCameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        screen = engine::Node::create();
        screen->retain();
        screen->setContentSize({640.0f, 960.0f});
        view = engine::Node::create();
        view->setContentSize({640.0f, 1500.0f});
        screen->addChild(view);
        worldNode = engine::Node::create();
        worldNode->setName("worldNode");
        worldNode->setPosition(320.0f, 0.0f);
        worldNode->setScale(100.0f);
        view->addChild(worldNode);
    }
    void TearDown() override {
        screen->release();
        engine::AutoreleasePool::shared().drain();
    }

    b2Body* makeBody(Vec2 position, Vec2 velocity) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(position.x, position.y);
        def.linearVelocity.Set(velocity.x, velocity.y);
        return world.CreateBody(&def);
    }

    // Where a world point is seen on the screen.
    Vec2 onScreen(Vec2 worldPoint) const {
        return screen->convertToNodeSpace(worldNode->convertToWorldSpace(worldPoint));
    }

    b2World world{b2Vec2(0.0f, -10.0f)};
    engine::Node* screen = nullptr;
    engine::Node* view = nullptr;
    engine::Node* worldNode = nullptr;
};

TEST_F(FollowCameraTest, FocusCatchesATargetAtRestWithinAFewFrames) {
    b2Body* body = makeBody({1.0f, 3.0f}, {0.0f, 0.0f});
    FollowCamera camera(nullptr, view);
    EXPECT_EQ(camera.getFocus(), Vec2(0.0f, -200.0f));
    camera.setTarget(body);
    for (int i = 0; i < 6; ++i) camera.update(kDt);
    EXPECT_NEAR(camera.getFocus().x, 1.0f, 1e-3f);
    EXPECT_NEAR(camera.getFocus().y, 3.0f, 1e-3f);
}

TEST_F(FollowCameraTest, AMovingTargetIsFollowedAtOnePercentPerFrameSevenSecondsAhead) {
    b2Body* body = makeBody({1.0f, 3.0f}, {0.001f, 0.0f});
    FollowCamera camera(body, view);
    EXPECT_EQ(camera.getFocus(), Vec2(1.0f, 3.0f));
    camera.update(kDt);
    // look-ahead x = 1 + 7 × 0.001; the focus moves 1 % of the way.
    EXPECT_FLOAT_EQ(camera.getFocus().x, 0.01f * 1.007f + 0.99f * 1.0f);
    EXPECT_FLOAT_EQ(camera.getFocus().y, 3.0f);
}

TEST_F(FollowCameraTest, TheFocusSettlesAtHalfTheWidthAndSixtyPercentOfTheHeight) {
    b2Body* body = makeBody({0.0f, 6.0f}, {0.0f, 0.0f});
    FollowCamera camera(body, view);
    for (int i = 0; i < 1200; ++i) camera.update(kDt);
    const Vec2 q = onScreen(camera.getFocus());
    EXPECT_NEAR(q.x, 320.0f, 0.5f);
    EXPECT_NEAR(q.y, 576.0f, 0.5f);
}

TEST_F(FollowCameraTest, TheViewNeverScrollsPastTheLevelEdges) {
    struct Case {
        const char* name;
        Vec2 target;
        float viewY;  // where the view ends up
    };
    const Case cases[] = {
        // Near the bottom the view may show at most 200 points below its bottom edge.
        {"bottom", {0.0f, 0.0f}, 200.0f},
        // Near the top its top edge stays at the top of the screen: 960 − 1500.
        {"top", {0.0f, 14.0f}, -540.0f},
    };
    for (const auto& c : cases) {
        view->setPosition(0.0f, 0.0f);
        b2Body* body = makeBody(c.target, {0.0f, 0.0f});
        FollowCamera camera(body, view);
        for (int i = 0; i < 1200; ++i) camera.update(kDt);
        EXPECT_NEAR(view->getPositionY(), c.viewY, 1e-3f) << c.name;
        // The view is exactly as wide as the screen: it never moves sideways.
        EXPECT_NEAR(view->getPositionX(), 0.0f, 1e-3f) << c.name;
        world.DestroyBody(body);
    }
    // A view pushed outside by hand is brought back in one frame.
    FollowCamera camera(nullptr, view);
    view->setPosition(100.0f, -900.0f);
    camera.update(0.0f);
    EXPECT_EQ(view->getPosition(), Vec2(0.0f, -540.0f));
}

TEST_F(FollowCameraTest, WithoutATargetTheFocusReturnsToTheOrigin) {
    b2Body* body = makeBody({2.0f, 8.0f}, {0.0f, 0.0f});
    FollowCamera camera(body, view);
    for (int i = 0; i < 10; ++i) camera.update(kDt);
    view->setScale(0.5f);
    camera.setTarget(nullptr);
    EXPECT_EQ(camera.getTarget(), nullptr);
    EXPECT_EQ(view->getScale(), 1.0f);
    for (int i = 0; i < 6; ++i) camera.update(kDt);
    EXPECT_NEAR(camera.getFocus().x, 0.0f, 1e-3f);
    EXPECT_NEAR(camera.getFocus().y, 0.0f, 1e-2f);
}

TEST_F(FollowCameraTest, AKeptBodyNeverLeavesTheInnerPartOfTheScreen) {
    // A view three screens tall, so the level's edges do not get in the way.
    view->setContentSize({640.0f, 3000.0f});
    const engine::Rect inner(128.0f, 192.0f, 384.0f, 436.0f);
    struct Case {
        const char* name;
        Vec2 start, velocity;
    };
    const Case cases[] = {
        {"falling fast", {0.0f, 25.0f}, {0.0f, -12.0f}},
        {"thrown up", {0.0f, 3.0f}, {1.0f, 11.0f}},
        {"sideways", {-2.5f, 10.0f}, {9.0f, 0.0f}},
    };
    for (const auto& c : cases) {
        b2World free(b2Vec2(0.0f, 0.0f));
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(c.start.x, c.start.y);
        def.linearVelocity.Set(c.velocity.x, c.velocity.y);
        b2Body* body = free.CreateBody(&def);
        FollowCamera camera(body, view);
        camera.setKeepInView(body, inner);
        camera.jumpTo(c.start);
        for (int i = 0; i < 90; ++i) {
            free.Step(kDt, 8, 3);
            camera.update(kDt);
            const Vec2 q = onScreen(Vec2{body->GetPosition().x, body->GetPosition().y});
            // Across the level's sides the view cannot follow (it is as wide as the screen).
            if (body->GetPosition().x > -1.9f && body->GetPosition().x < 1.9f) {
                ASSERT_GE(q.x, inner.getMinX() - 0.01f) << c.name << " frame " << i;
                ASSERT_LE(q.x, inner.getMaxX() + 0.01f) << c.name << " frame " << i;
            }
            ASSERT_GE(q.y, inner.getMinY() - 0.01f) << c.name << " frame " << i;
            ASSERT_LE(q.y, inner.getMaxY() + 0.01f) << c.name << " frame " << i;
        }
    }
}

TEST_F(FollowCameraTest, JumpingShowsThePointAtOnceAndTheLeadIsBounded) {
    view->setContentSize({640.0f, 3000.0f});
    b2Body* body = makeBody({0.0f, 12.0f}, {0.0f, 0.0f});
    FollowCamera camera(nullptr, view);
    camera.jumpTo({0.0f, 12.0f});
    const Vec2 q = onScreen({0.0f, 12.0f});
    EXPECT_NEAR(q.x, 320.0f, 0.01f);
    EXPECT_NEAR(q.y, 576.0f, 0.01f);
    // Seven seconds of 10 m/s would put the focus 70 m ahead; it stays within 2 m of the body.
    body->SetLinearVelocity(b2Vec2(0.0f, 10.0f));
    camera.setTarget(body);
    for (int i = 0; i < 2000; ++i) camera.update(kDt);
    EXPECT_NEAR(camera.getFocus().y, 14.0f, 0.01f);
    EXPECT_NEAR(camera.getFocus().x, 0.0f, 0.01f);
}

}  // namespace
