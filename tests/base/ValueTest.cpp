/*
 * Covers two independent value types: the variant Value, whose typed getters return a caller's
 * fallback when no conversion exists, and the 2D AffineTransform with its composition, inverse and
 * bounding box.
 */
#include <gtest/gtest.h>

#include "engine/base/Math.h"
#include "engine/base/Value.h"

using namespace engine;

namespace {

TEST(Value, ConversionsFallBackInsteadOfFailing) {
    struct Case {
        Value value;
        int asInt;
        double asDouble;
        bool asBool;
        std::string asString;
    };
    // The expected columns assume the fallbacks -1, -1.0, true and "fb". A leading number is
    // enough for text, so "17abc" gives 17, while "abc" has none and gives -1.
    const Case cases[] = {
        {Value(), -1, -1.0, true, "fb"},
        {Value(true), 1, 1.0, true, "true"},
        {Value(42), 42, 42.0, true, "42"},
        {Value(2.5), 2, 2.5, true, "2.5"},
        {Value("17abc"), 17, 17.0, true, "17abc"},
        {Value("abc"), -1, -1.0, true, "abc"},
        {Value("false"), -1, -1.0, false, "false"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.asInt(-1), c.asInt) << c.asString;
        EXPECT_DOUBLE_EQ(c.value.asDouble(-1.0), c.asDouble) << c.asString;
        EXPECT_EQ(c.value.asBool(true), c.asBool) << c.asString;
        EXPECT_EQ(c.value.asString("fb"), c.asString);
    }
}

TEST(Value, NestedContainersAndMissingKeys) {
    Value root;
    // The default Value becomes a map on first mutable access, and the new entry becomes a vector
    // in the same way.
    root.map()["list"].vector().push_back(Value(3));
    root.map()["name"] = "pendula";
    EXPECT_EQ(valueForKey(root.asMap(), "list").asVector().size(), 1u);
    EXPECT_TRUE(valueForKey(root.asMap(), "absent").isNull());
    EXPECT_TRUE(Value(5).asMap().empty());
    EXPECT_EQ(root, root);
    // Equality takes the stored type into account, so an int never equals a double of the same
    // size here.
    EXPECT_NE(Value(1), Value(1.0));
}

TEST(AffineTransform, ComposesAndInverts) {
    // Scale 2, rotate 90 degrees counter-clockwise, then translate (10, 20).
    AffineTransform scale{2, 0, 0, 2, 0, 0};
    AffineTransform rotate{0, 1, -1, 0, 0, 0};
    AffineTransform move{1, 0, 0, 1, 10, 20};
    AffineTransform all = scale.then(rotate).then(move);
    // The point goes (1,0) to (2,0) to (0,2) to (10,22); another order would end elsewhere.
    Vec2 p = all.apply(Vec2{1, 0});
    EXPECT_NEAR(p.x, 10.0f, 1e-5f);
    EXPECT_NEAR(p.y, 22.0f, 1e-5f);
    Vec2 back = all.inverted().apply(p);
    EXPECT_NEAR(back.x, 1.0f, 1e-5f);
    EXPECT_NEAR(back.y, 0.0f, 1e-5f);
    // The corners land at x from -2 to 0 and y from 0 to 4, so width and height swap.
    Rect box = rotate.apply(Rect{0, 0, 4, 2});
    EXPECT_NEAR(box.getMinX(), -2.0f, 1e-5f);
    EXPECT_NEAR(box.size.height, 4.0f, 1e-5f);
}

}  // namespace
