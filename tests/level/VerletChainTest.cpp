#include <gtest/gtest.h>

#include <cmath>

#include "game/level/VPoint.h"
#include "game/level/VStick.h"

namespace {

TEST(VPointTest, VerletStepKeepsVelocityAndGravityPullsDown) {
    VPoint p;
    p.setPos(10.0f, 20.0f);
    EXPECT_EQ(p.oldX, 10.0f);
    EXPECT_EQ(p.oldY, 20.0f);

    // At rest a step moves nothing.
    p.update();
    EXPECT_EQ(p.x, 10.0f);
    EXPECT_EQ(p.y, 20.0f);

    // Moved by (1, 2) since the last step: the next step moves it by (1, 2) again.
    p.x = 11.0f;
    p.y = 22.0f;
    p.update();
    EXPECT_FLOAT_EQ(p.x, 12.0f);
    EXPECT_FLOAT_EQ(p.y, 24.0f);
    EXPECT_FLOAT_EQ(p.oldX, 11.0f);
    EXPECT_FLOAT_EQ(p.oldY, 22.0f);

    p.setPos(0.0f, 0.0f);
    p.applyGravity(0.5f);
    EXPECT_FLOAT_EQ(p.x, 0.0f);
    EXPECT_FLOAT_EQ(p.y, -4.9f);
    // The gravity moved only the current position: the next step carries it on as velocity.
    p.update();
    EXPECT_FLOAT_EQ(p.y, -9.8f);
}

TEST(VStickTest, ContractRestoresTheRestLengthSymmetrically) {
    struct Case {
        float bx, by;  // where b is moved after the stick was made
    };
    const Case cases[] = {{20.0f, 0.0f}, {5.0f, 0.0f}, {10.0f, 10.0f}, {-10.0f, 0.0f}};
    for (const auto& c : cases) {
        VPoint a, b;
        a.setPos(0.0f, 0.0f);
        b.setPos(10.0f, 0.0f);
        VStick stick(&a, &b);
        EXPECT_FLOAT_EQ(stick.getRestLength(), 10.0f);
        b.x = c.bx;
        b.y = c.by;
        const float midX = (a.x + b.x) * 0.5f;
        const float midY = (a.y + b.y) * 0.5f;
        stick.contract();
        EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y), 10.0f, 1e-4f) << c.bx << "," << c.by;
        // Both ends moved by the same amount: the midpoint stays.
        EXPECT_NEAR((a.x + b.x) * 0.5f, midX, 1e-4f);
        EXPECT_NEAR((a.y + b.y) * 0.5f, midY, 1e-4f);
        EXPECT_EQ(stick.getPointA(), &a);
        EXPECT_EQ(stick.getPointB(), &b);
    }
}

TEST(VStickTest, CoincidentEndsStayFinite) {
    VPoint a, b;
    a.setPos(0.0f, 0.0f);
    b.setPos(3.0f, 4.0f);
    VStick stick(&a, &b);
    b.setPos(0.0f, 0.0f);
    stick.contract();
    EXPECT_TRUE(std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(b.x) && std::isfinite(b.y));
}

}  // namespace
