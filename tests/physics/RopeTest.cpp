// The rope type: a distance joint that only limits the distance from above.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include "engine/physics/Rope.h"
#include "engine/physics/RubeScene.h"

namespace {

// A static anchor at the origin and a dynamic ball under gravity of 10 downwards. The world owns
// both bodies, so the pointers are valid only while the Swing lives.
struct Swing {
    b2World world{b2Vec2(0.0f, -10.0f)};
    b2Body* anchor = nullptr;
    b2Body* ball = nullptr;

    explicit Swing(b2Vec2 ballAt) {
        // A default definition is a static body at the origin. The anchor must be created before
        // the same definition is changed for the ball.
        b2BodyDef def;
        anchor = world.CreateBody(&def);
        def.type = b2_dynamicBody;
        def.position = ballAt;
        ball = world.CreateBody(&def);
        b2CircleShape circle;
        circle.m_radius = 0.2f;
        ball->CreateFixture(&circle, 1.0f);
    }
    float distance() const { return b2Distance(anchor->GetPosition(), ball->GetPosition()); }
    void step(int frames) {
        for (int i = 0; i < frames; ++i) world.Step(1.0f / 60.0f, 8, 3);
    }
};

// tieTaut takes the present distance as the limit, here 1.5.
TEST(Rope, IsADistanceJointBoundedAboveOnly) {
    Swing s(b2Vec2(1.5f, 0.0f));
    engine::Rope rope = engine::Rope::tieTaut(s.anchor, s.ball);
    ASSERT_TRUE(rope);
    b2DistanceJoint* joint = rope.joint();
    EXPECT_EQ(joint->GetType(), e_distanceJoint);
    EXPECT_FLOAT_EQ(rope.maxLength(), 1.5f);
    // The lower bound is Box2D's smallest length and there is no spring, so between the two bounds
    // the bodies move freely.
    EXPECT_EQ(joint->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(joint->GetStiffness(), 0.0f);
    EXPECT_FALSE(joint->GetCollideConnected());
    EXPECT_EQ(rope.bodyA(), s.anchor);
    EXPECT_EQ(rope.bodyB(), s.ball);

    // Swinging down from the horizontal: the ball never gets farther than the rope allows.
    float longest = 0.0f;
    // Two seconds, measured after each step so that a brief stretch is not missed. The 0.02 below
    // leaves room for the solver's position error.
    for (int i = 0; i < 120; ++i) {
        s.step(1);
        longest = std::max(longest, s.distance());
    }
    EXPECT_LT(longest, 1.5f + 0.02f);
    EXPECT_LT(s.ball->GetPosition().y, -1.0f) << "it swung down";
}

TEST(Rope, GoesSlackWhenTheBodiesComeCloser) {
    Swing s(b2Vec2(0.0f, -1.0f));
    ASSERT_TRUE(engine::Rope::tie(s.anchor, s.ball, 1.0f));
    s.ball->SetLinearVelocity(b2Vec2(0.0f, 3.0f));  // thrown up towards the anchor
    // After five steps at 3 upwards, slowed by gravity, the ball has risen about 0.21, so the
    // distance is near 0.79. A rigid rod would have kept it at 1.
    s.step(5);
    EXPECT_LT(s.distance(), 0.9f) << "a rope does not push";
    // Two more seconds let it fall back and hang at full length.
    s.step(120);
    EXPECT_NEAR(s.distance(), 1.0f, 0.02f);
}

TEST(Rope, ShorteningPullsTheBodyIn) {
    Swing s(b2Vec2(0.0f, -2.0f));
    engine::Rope rope = engine::Rope::tieTaut(s.anchor, s.ball);
    // The limit drops from 2 to 0.7 at once, and the solver then has one second to draw the ball
    // in.
    rope.setMaxLength(0.7f);
    EXPECT_FLOAT_EQ(rope.maxLength(), 0.7f);
    s.step(60);
    EXPECT_NEAR(s.distance(), 0.7f, 0.02f);
    EXPECT_NEAR(rope.currentLength(), s.distance(), 1e-4f);
    rope.setMaxLength(-1.0f);
    EXPECT_EQ(rope.maxLength(), b2_linearSlop) << "never shorter than Box2D's slop";
}

TEST(Rope, DestroyRemovesTheJointFromTheWorld) {
    Swing s(b2Vec2(0.0f, -1.0f));
    // The last two arguments let the tied bodies collide and move the rope's end on the anchor
    // away from its centre.
    engine::Rope rope = engine::Rope::tie(s.anchor, s.ball, 1.0f, true, engine::Vec2(0.1f, 0.0f));
    EXPECT_EQ(s.world.GetJointCount(), 1);
    EXPECT_TRUE(rope.joint()->GetCollideConnected());
    EXPECT_EQ(rope.joint()->GetLocalAnchorA(), b2Vec2(0.1f, 0.0f));
    rope.destroy();
    EXPECT_FALSE(rope);
    EXPECT_EQ(s.world.GetJointCount(), 0);
    EXPECT_EQ(rope.maxLength(), 0.0f);
    rope.destroy();  // a second destroy does nothing
    // Half a second of free fall takes the ball from -1 to about -2.3; a rope still tied would
    // hold it near -1.
    s.step(30);
    EXPECT_LT(s.ball->GetPosition().y, -1.5f) << "free fall once the rope is gone";
}

// Covers the same body twice, a null body and a body from another world. Each gives an empty rope
// and adds no joint to the world.
TEST(Rope, RefusesBodiesItCannotTie) {
    Swing s(b2Vec2(0.0f, -1.0f));
    b2World other(b2Vec2(0.0f, 0.0f));
    b2BodyDef def;
    b2Body* stranger = other.CreateBody(&def);
    EXPECT_FALSE(engine::Rope::tie(s.ball, s.ball, 1.0f));
    EXPECT_FALSE(engine::Rope::tie(nullptr, s.ball, 1.0f));
    EXPECT_FALSE(engine::Rope::tie(s.anchor, stranger, 1.0f));
    EXPECT_EQ(s.world.GetJointCount(), 0);
}

// The loader builds a rope entry as a distance joint, which fromJoint can wrap. A weld joint or a
// null pointer gives an empty rope instead.
TEST(Rope, WrapsTheRopeJointsOfAScene) {
    std::string error;
    auto scene = engine::RubeScene::fromJson(R"({"body": [{}, {"type": 2, "position": {"x": 0, "y": -1}}],
        "joint": [{"type": "rope", "name": "r", "bodyA": 0, "bodyB": 1, "maxLength": 1.25},
                  {"type": "weld", "name": "w", "bodyA": 0, "bodyB": 1}]})",
                                             &error);
    ASSERT_TRUE(scene) << error;
    engine::Rope rope = engine::Rope::fromJoint(scene->findJoint("r"));
    ASSERT_TRUE(rope);
    EXPECT_FLOAT_EQ(rope.maxLength(), 1.25f);
    EXPECT_FALSE(engine::Rope::fromJoint(scene->findJoint("w")));
    EXPECT_FALSE(engine::Rope::fromJoint(nullptr));
}

}  // namespace
