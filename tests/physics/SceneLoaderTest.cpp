// Hand-made scenes for what the sample exports do not show: hex floats, defaults, every shape and joint
// kind, custom properties, lookups, filters, and input that must be refused or mended without a crash.
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/HexFloat.h"
#include "engine/physics/RubeScene.h"

namespace {

using engine::RubeScene;

// The result may be null, so callers assert on it before use. Warnings are not checked here,
// because several tests load scenes that are meant to cause them.
std::unique_ptr<RubeScene> load(const std::string& json) {
    std::string error;
    auto scene = RubeScene::fromJson(json, &error);
    EXPECT_TRUE(scene) << error << "\n" << json;
    return scene;
}

// A scene with the given bodies (and optional joints / images), as JSON text.
std::string sceneWith(const std::string& bodies, const std::string& joints = "",
                      const std::string& images = "") {
    // The arguments are comma-separated objects without the enclosing brackets. An empty joints or
    // images argument leaves its key out altogether, so those scenes also exercise the missing-key
    // path.
    std::string text = R"({"gravity": {"x": 0, "y": -10}, "body": [)" + bodies + "]";
    if (!joints.empty()) text += R"(, "joint": [)" + joints + "]";
    if (!images.empty()) text += R"(, "image": [)" + images + "]";
    return text + "}";
}

// The text holds the 32 bits of the float, highest digit first. C1200000 has the sign bit set,
// exponent 130 - 127 = 3 and fraction 1.25, which gives -1.25 * 8 = -10.
TEST(HexFloat, DecodesTheWorkedValuesInEitherCase) {
    struct Case {
        const char* hex;
        float value;
    } cases[] = {{"3F800000", 1.0f},        {"BF800000", -1.0f},       {"3F000000", 0.5f},
                 {"40000000", 2.0f},        {"40A00000", 5.0f},        {"41200000", 10.0f},
                 {"C1200000", -10.0f},      {"42700000", 60.0f},       {"3E4CCCCD", 0.2f},
                 {"40490FDB", 3.14159274f}, {"3fc90fdb", 1.57079637f}, {"00000000", 0.0f}};
    for (const Case& c : cases) {
        auto decoded = engine::decodeHexFloat(c.hex);
        ASSERT_TRUE(decoded) << c.hex;
        // Exact equality is right here: decoding copies bits and does not round. The float nearest
        // to 0.2 is itself 3E4CCCCD.
        EXPECT_EQ(*decoded, c.value) << c.hex;
        EXPECT_EQ(engine::decodeHexFloat(engine::encodeHexFloat(c.value)), c.value);
    }
    // Decoding takes either case, but encoding writes capitals.
    EXPECT_EQ(engine::encodeHexFloat(0.2f), "3E4CCCCD");
}

// Exactly eight hex digits are required. Besides texts of seven and nine digits, the list has
// eight-character texts with a leading space, a minus sign or 0x, which the usual C number parsers
// would accept.
TEST(HexFloat, RejectsOtherLengthsAndCharacters) {
    for (const char* bad : {"", "3F80000", "3F8000000", "3F80000G", " 3F80000", "0x3F8000", "-3F80000"})
        EXPECT_FALSE(engine::decodeHexFloat(bad)) << '"' << bad << '"';
}

// The format reference's own illustration: hex floats, integer shortcuts and the 0 vector together.
TEST(SceneLoader, ReadsHexAndDecimalSpellingsAlike) {
    // This text and the decimal one describe the same scene and go through the same checks below.
    // Here a plain 0 stands for the zero vector, and numbers are mostly bit patterns.
    const char* hex = R"({
      "gravity": {"x": 0, "y": "C1200000"}, "allowSleep": true, "autoClearForces": true,
      "continuousPhysics": true, "warmStarting": true, "subStepping": false,
      "velocityIterations": 8, "positionIterations": 3, "stepsPerSecond": 60,
      "body": [
        {"name": "floor", "type": 0, "position": 0, "angle": 0, "linearVelocity": 0, "awake": true,
         "fixture": [{"name": "line", "friction": "3F000000",
                      "chain": {"vertices": {"x": ["C1200000", "41200000"], "y": [0, 0]}}}]},
        {"name": "ball", "type": 2, "position": {"x": 0, "y": "40A00000"}, "angle": 0, "awake": true,
         "massData-mass": "40490FDB", "massData-I": "3FC90FDB",
         "fixture": [{"name": "ball", "density": 1, "friction": "3E4CCCCD", "filter-categoryBits": 2,
                      "filter-maskBits": 65533, "circle": {"center": 0, "radius": 1}}],
         "customProperties": [{"name": "points", "int": 10}, {"name": "glow", "color": [255, 128, 0, 255]}]}
      ],
      "image": [{"name": "ballImage", "file": "images/ball.png", "body": 1, "center": 0, "angle": 0,
                 "scale": "40000000", "aspectScale": 1, "opacity": 1, "filter": 1, "renderOrder": "40000000",
                 "corners": {"x": ["BF800000", 1, 1, "BF800000"], "y": ["BF800000", "BF800000", 1, 1]}}]})";
    // The long decimals are the float values written out, so narrowing them gives the same bits as
    // the hex spelling: 0.2000000029802322 becomes 3E4CCCCD again.
    const char* decimal = R"({
      "gravity": {"x": 0, "y": -10.0}, "allowSleep": true, "autoClearForces": true,
      "continuousPhysics": true, "warmStarting": true, "subStepping": false,
      "velocityIterations": 8, "positionIterations": 3, "stepsPerSecond": 60.0,
      "body": [
        {"name": "floor", "type": 0, "position": {"x": 0, "y": 0}, "awake": true,
         "fixture": [{"name": "line", "friction": 0.5,
                      "chain": {"vertices": {"x": [-10.0, 10.0], "y": [0, 0]}}}]},
        {"name": "ball", "type": 2, "position": {"x": 0, "y": 5.0}, "awake": true,
         "massData-mass": 3.1415927410125732, "massData-I": 1.5707963705062866,
         "fixture": [{"name": "ball", "density": 1, "friction": 0.2000000029802322, "filter-categoryBits": 2,
                      "filter-maskBits": 65533, "circle": {"center": {"x": 0, "y": 0}, "radius": 1}}],
         "customProperties": [{"name": "points", "int": 10}, {"name": "glow", "color": [255, 128, 0, 255]}]}
      ],
      "image": [{"name": "ballImage", "file": "images/ball.png", "body": 1, "center": {"x": 0, "y": 0},
                 "scale": 2.0, "aspectScale": 1, "opacity": 1, "filter": 1, "renderOrder": 2,
                 "corners": {"x": [-1.0, 1, 1, -1.0], "y": [-1.0, -1.0, 1, 1]}}]})";
    for (const char* text : {hex, decimal}) {
        auto scene = load(text);
        ASSERT_TRUE(scene);
        b2World* world = scene->world();
        EXPECT_EQ(world->GetGravity(), b2Vec2(0.0f, -10.0f));
        EXPECT_TRUE(world->GetAllowSleeping());
        EXPECT_TRUE(world->GetContinuousPhysics());
        // Iteration counts and the step rate are not part of a b2World; they are kept in the
        // scene's settings for whoever steps the world.
        EXPECT_EQ(scene->settings().velocityIterations, 8);
        EXPECT_EQ(scene->settings().positionIterations, 3);
        EXPECT_FLOAT_EQ(scene->settings().timeStep(), 1.0f / 60.0f);

        b2Fixture* line = scene->findFixture("line");
        ASSERT_TRUE(line);
        // The type is asserted before the cast, since reading a different shape as a chain would
        // be undefined. The vertex count is asserted before indexing for a similar reason.
        ASSERT_EQ(line->GetType(), b2Shape::e_chain);
        auto* chain = static_cast<b2ChainShape*>(line->GetShape());
        ASSERT_EQ(chain->m_count, 2);
        EXPECT_EQ(chain->m_vertices[0], b2Vec2(-10.0f, 0.0f));
        EXPECT_EQ(chain->m_vertices[1], b2Vec2(10.0f, 0.0f));
        EXPECT_EQ(line->GetFriction(), 0.5f);

        b2Body* ball = scene->findBody("ball");
        ASSERT_TRUE(ball);
        EXPECT_EQ(ball->GetPosition(), b2Vec2(0.0f, 5.0f));
        // These match what a disc of radius 1 and density 1 has anyway: mass pi, and inertia about
        // its centre of pi / 2.
        EXPECT_FLOAT_EQ(ball->GetMass(), 3.14159274f);
        EXPECT_FLOAT_EQ(ball->GetInertia(), 1.57079637f);
        b2Fixture* ballFixture = scene->findFixture("ball");
        EXPECT_EQ(ballFixture->GetFriction(), 0.2f);
        EXPECT_EQ(ballFixture->GetRestitution(), 0.0f);
        EXPECT_EQ(ballFixture->GetFilterData().categoryBits, 2);
        // 65533 is 0xFFFD, every category except 2. As 2 is the ball's own category, two such
        // balls would pass through each other.
        EXPECT_EQ(ballFixture->GetFilterData().maskBits, 65533);
        EXPECT_EQ(scene->propertiesOf(ball).getInt("points"), 10);
        EXPECT_EQ(scene->propertiesOf(ball).getColor("glow"), engine::Color4B(255, 128, 0, 255));

        ASSERT_EQ(scene->images().size(), 1u);
        const engine::SceneImage& image = scene->images()[0];
        // The file names the body by its index, 1, and the loader turns that into the pointer.
        EXPECT_EQ(image.body, ball);
        EXPECT_EQ(image.scale, 2.0f);
        EXPECT_EQ(image.renderOrder, 2.0f);
        ASSERT_EQ(image.corners.size(), 4u);
        EXPECT_EQ(image.corners[0], engine::Vec2(-1, -1));
        // The corners run anticlockwise from the lower left, so 0 and 2 are opposite ones.
        // Checking both shows that the separate x and y lists are paired by position.
        EXPECT_EQ(image.corners[2], engine::Vec2(1, 1));
    }
}

// The expected values are those of the file format, which are not in every case the ones Box2D's
// own definitions start with.
TEST(SceneLoader, MissingKeysTakeTheFormatDefaults) {
    auto scene = load(R"({"body": [{"fixture": [{"circle": {"radius": 0.5}}]}, {"type": 2, "awake": true}],
                          "image": [{"body": 0, "scale": 1}]})");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->world()->GetGravity(), b2Vec2(0.0f, 0.0f));
    // A b2World allows sleeping unless told otherwise, so the loader has to switch it off when the
    // key is missing.
    EXPECT_FALSE(scene->world()->GetAllowSleeping());
    EXPECT_FLOAT_EQ(scene->settings().timeStep(), 1.0f / 60.0f) << "no stepsPerSecond: 60 Hz";
    b2Body* body = scene->bodies()[0];
    EXPECT_EQ(body->GetType(), b2_staticBody);
    EXPECT_EQ(body->GetPosition(), b2Vec2(0.0f, 0.0f));
    // Not every missing number reads as 0. With a gravity scale of 0, bodies from files without
    // the key would float.
    EXPECT_EQ(body->GetGravityScale(), 1.0f);
    // The body's own sleep switch defaults to true even though the world's defaults to false.
    EXPECT_TRUE(body->IsSleepingAllowed());
    EXPECT_TRUE(body->IsEnabled());
    EXPECT_FALSE(body->IsBullet());
    EXPECT_FALSE(body->IsFixedRotation());
    EXPECT_EQ(scene->nameOf(body), "");
    b2Fixture* f = scene->fixtures()[0];
    EXPECT_EQ(f->GetFriction(), 0.0f) << "a missing friction is 0, not Box2D's 0.2";
    EXPECT_EQ(f->GetDensity(), 0.0f);
    EXPECT_FALSE(f->IsSensor());
    EXPECT_EQ(f->GetFilterData().categoryBits, 1);
    // Category 1 with a full mask: by default a fixture collides with every category.
    EXPECT_EQ(f->GetFilterData().maskBits, 0xFFFF);
    EXPECT_EQ(f->GetFilterData().groupIndex, 0);
    b2Body* dynamic = scene->bodies()[1];
    EXPECT_TRUE(dynamic->IsAwake());
    const engine::SceneImage& image = scene->images()[0];
    EXPECT_EQ(image.aspectScale, 1.0f);
    EXPECT_EQ(image.colorTint, engine::Color4B(255, 255, 255, 255));
    // Unlike aspectScale and colorTint, a missing opacity reads as 0, so an image has to state it
    // to be visible by that value.
    EXPECT_EQ(image.opacity, 0.0f);
    EXPECT_EQ(image.filter, 1);
    EXPECT_FALSE(image.flip);
    EXPECT_TRUE(image.corners.empty());
}

// The first body leaves awake out and must start asleep. The second sets each switch to something
// other than its default, so a key that is ignored shows up as a failed check.
TEST(SceneLoader, BodiesWithoutAwakeStartAsleepAndSwitchesAreKept) {
    auto scene = load(sceneWith(R"({"type": 2, "fixture": [{"density": 1, "circle": {"radius": 1}}]},
        {"type": 1, "awake": true, "bullet": true, "fixedRotation": true, "allowSleep": false, "active": false,
         "gravityScale": 0.5, "linearDamping": 2, "angularDamping": 3, "angle": 64.6,
         "linearVelocity": {"x": 1, "y": 2}, "angularVelocity": -1})"));
    ASSERT_TRUE(scene);
    EXPECT_FALSE(scene->bodies()[0]->IsAwake());
    b2Body* b = scene->bodies()[1];
    EXPECT_EQ(b->GetType(), b2_kinematicBody);
    EXPECT_TRUE(b->IsBullet());
    EXPECT_TRUE(b->IsFixedRotation());
    EXPECT_FALSE(b->IsSleepingAllowed());
    // The file's word is active; Box2D calls the same switch enabled.
    EXPECT_FALSE(b->IsEnabled());
    EXPECT_EQ(b->GetGravityScale(), 0.5f);
    EXPECT_EQ(b->GetLinearDamping(), 2.0f);
    EXPECT_EQ(b->GetAngularDamping(), 3.0f);
    // 64.6 radians is a little over ten full turns, and the count of turns must survive loading.
    EXPECT_FLOAT_EQ(b->GetAngle(), 64.6f) << "angles are not wrapped";
    EXPECT_EQ(b->GetLinearVelocity(), b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(b->GetAngularVelocity(), -1.0f);
}

// Seven fixtures on one body, found again by name. Two of the spellings do not map straight onto a
// shape of the same name: a polygon of two points becomes an edge, and a loop becomes a closed
// chain.
TEST(SceneLoader, BuildsEveryShapeKind) {
    auto scene = load(sceneWith(R"({"type": 2, "awake": true, "fixture": [
        {"name": "circle", "density": 1, "circle": {"center": {"x": 1, "y": 2}, "radius": 0.5}},
        {"name": "square", "density": 1, "polygon": {"vertices": {"x": [0, 0, 1, 1], "y": [0, 1, 1, 0]}}},
        {"name": "twoPoints", "polygon": {"vertices": {"x": [0, 3], "y": [0, 0]}}},
        {"name": "open", "chain": {"vertices": {"x": [0, 1, 2], "y": [0, 1, 0]}}},
        {"name": "ghosts", "chain": {"vertices": {"x": [0, 1], "y": [0, 0]}, "hasPrevVertex": true,
         "hasNextVertex": true, "prevVertex": {"x": -1, "y": 1}, "nextVertex": {"x": 2, "y": 1}}},
        {"name": "loop", "loop": {"vertices": {"x": [0, 1, 1, 0], "y": [0, 0, 1, 1]}}},
        {"name": "edge", "edge": {"vertex1": 0, "vertex2": {"x": 2, "y": 0}}}]})"));
    ASSERT_TRUE(scene);
    // A fixture the loader dropped would make findFixture return null, so the count is asserted
    // before the lookups below are dereferenced.
    ASSERT_EQ(scene->fixtures().size(), 7u);

    auto* circle = static_cast<b2CircleShape*>(scene->findFixture("circle")->GetShape());
    EXPECT_EQ(circle->m_type, b2Shape::e_circle);
    EXPECT_EQ(circle->m_p, b2Vec2(1.0f, 2.0f));
    EXPECT_EQ(circle->m_radius, 0.5f);

    // Given clockwise; Box2D needs counter-clockwise, which the hull provides.
    auto* square = static_cast<b2PolygonShape*>(scene->findFixture("square")->GetShape());
    // The shape type and count come first, because a polygon that fell back to another shape would
    // make the later reads meaningless.
    ASSERT_EQ(square->m_type, b2Shape::e_polygon);
    ASSERT_EQ(square->m_count, 4);
    EXPECT_TRUE(square->Validate());
    EXPECT_EQ(square->m_centroid, b2Vec2(0.5f, 0.5f));

    auto* edge = static_cast<b2EdgeShape*>(scene->findFixture("twoPoints")->GetShape());
    ASSERT_EQ(edge->m_type, b2Shape::e_edge);
    EXPECT_EQ(edge->m_vertex2, b2Vec2(3.0f, 0.0f));
    // Two-sided, so the edge collides from both directions, unlike the segments of a chain.
    EXPECT_FALSE(edge->m_oneSided);

    auto* open = static_cast<b2ChainShape*>(scene->findFixture("open")->GetShape());
    ASSERT_EQ(open->m_type, b2Shape::e_chain);
    EXPECT_EQ(open->m_count, 3);
    auto* ghosts = static_cast<b2ChainShape*>(scene->findFixture("ghosts")->GetShape());
    // The ghost vertices smooth the contact at the chain's ends. They are stored beside its
    // vertices and are not counted among them.
    EXPECT_EQ(ghosts->m_prevVertex, b2Vec2(-1.0f, 1.0f));
    EXPECT_EQ(ghosts->m_nextVertex, b2Vec2(2.0f, 1.0f));
    auto* loop = static_cast<b2ChainShape*>(scene->findFixture("loop")->GetShape());
    EXPECT_EQ(loop->m_count, 5) << "a loop repeats its first vertex at the end";
    auto* legacy = static_cast<b2EdgeShape*>(scene->findFixture("edge")->GetShape());
    EXPECT_EQ(legacy->m_vertex1, b2Vec2(0.0f, 0.0f));
    EXPECT_EQ(legacy->m_vertex2, b2Vec2(2.0f, 0.0f));

    b2Body* body = scene->bodies()[0];
    // Only the circle and the square carry density 1: an area of 1 plus pi * 0.5 * 0.5, about
    // 1.785. Edges and chains have no area and add nothing.
    EXPECT_FLOAT_EQ(body->GetMass(), 1.0f + 3.14159265f * 0.25f);
}

// Geometry that is well formed but unusable costs the scene only that fixture. Values of the wrong
// type or out of range are a different matter and refuse the whole file, as a later test shows.
TEST(SceneLoader, ShapesBox2DCannotBuildAreLeftOutWithAWarning) {
    // The polygon and chain points set 0.001 apart fall within Box2D's linear slop of 0.005 and
    // count as one point. Nine vertices are one more than a Box2D polygon can hold.
    struct Case {
        const char* fixture;
        const char* warning;
    } cases[] = {
        {R"({"polygon": {"vertices": {"x": [0, 1, 2], "y": [0, 0, 0]}}})", "collinear"},
        {R"({"polygon": {"vertices": {"x": [0, 0.001, 0], "y": [0, 0, 0.001]}}})", "fewer than 3 distinct"},
        {R"({"polygon": {"vertices": {"x": [0, 1000, 1000, 0], "y": [0, 0, 0.01, 0.01]}}})", "too thin"},
        {R"({"polygon": {"vertices": {"x": [0, 1, 2, 3, 4, 5, 6, 7, 8], "y": [0, 1, 2, 3, 4, 5, 6, 7, 9]}}})",
         "9 vertices"},
        {R"({"polygon": {"vertices": {"x": [1], "y": [1]}}})", "1 vertices"},
        {R"({"chain": {"vertices": {"x": [0, 0.001], "y": [0, 0]}}})", "fewer than 2"},
        {R"({"loop": {"vertices": {"x": [0, 1, 0], "y": [0, 0, 0.001]}}})", "fewer than 3"},
        {R"({"circle": {"radius": 0}})", "radius"},
        {R"({"edge": {"vertex1": 0, "vertex2": 0}})", "edge too short"},
        {R"({"density": -1, "circle": {"radius": 1}})", "negative density"},
        {R"({"name": "nothing"})", "no circle"},
    };
    for (const Case& c : cases) {
        // The body object is opened here around the case's fixture and closed by the last piece,
        // so each scene has one body with one fixture.
        auto scene = load(sceneWith(std::string(R"({"type": 2, "fixture": [)") + c.fixture + "]}"));
        ASSERT_TRUE(scene) << c.fixture;
        EXPECT_TRUE(scene->fixtures().empty()) << c.fixture;
        // One bad fixture must give exactly one message, not a chain of follow-up ones. The
        // assertion also makes reading element 0 valid.
        ASSERT_EQ(scene->warnings().size(), 1u) << c.fixture;
        EXPECT_NE(scene->warnings()[0].find(c.warning), std::string::npos) << scene->warnings()[0];
        // The message has to say where the fault is, by body and fixture index, since many
        // fixtures have no name.
        EXPECT_NE(scene->warnings()[0].find("body 0: fixture 0"), std::string::npos) << scene->warnings()[0];
    }
}

// The point at (1, 0) occurs twice, so four points become three. Here the fixture is kept, but the
// warning still tells that the file was changed.
TEST(SceneLoader, RepeatedChainPointsAreMerged) {
    auto scene =
        load(sceneWith(R"({"fixture": [{"chain": {"vertices": {"x": [0, 1, 1, 2], "y": [0, 0, 0, 0]}}}]})"));
    ASSERT_TRUE(scene);
    auto* chain = static_cast<b2ChainShape*>(scene->fixtures()[0]->GetShape());
    EXPECT_EQ(chain->m_count, 3);
    EXPECT_EQ(scene->warnings().size(), 1u);
}

// The values differ from the defaults, 65534 being every category but 1. In Box2D a shared
// negative group never collides and a shared positive group always does, so the sign has to
// survive.
TEST(SceneLoader, FiltersAndSensorsReachTheFixtures) {
    auto scene = load(sceneWith(R"({"fixture": [
        {"name": "a", "sensor": true, "filter-categoryBits": 4, "filter-maskBits": 65534,
         "filter-groupIndex": -3, "circle": {"radius": 1}},
        {"name": "b", "filter-maskBits": 1, "filter-groupIndex": 7, "circle": {"radius": 1}}]})"));
    ASSERT_TRUE(scene);
    b2Fixture* a = scene->findFixture("a");
    EXPECT_TRUE(a->IsSensor());
    EXPECT_EQ(a->GetFilterData().categoryBits, 4);
    EXPECT_EQ(a->GetFilterData().maskBits, 65534);
    EXPECT_EQ(a->GetFilterData().groupIndex, -3);
    b2Fixture* b = scene->findFixture("b");
    EXPECT_FALSE(b->IsSensor());
    // No category is given for this fixture, so it gets the default 1 even though its mask and
    // group are set.
    EXPECT_EQ(b->GetFilterData().categoryBits, 1);
    EXPECT_EQ(b->GetFilterData().maskBits, 1);
    EXPECT_EQ(b->GetFilterData().groupIndex, 7);
}

// Two dynamic bodies (1 kg discs) and a ground body carry every joint kind.
TEST(SceneLoader, BuildsEveryJointKind) {
    // A density of 0.3183099 is 1 / pi, which gives a disc of radius 1 a mass of 1. The spring
    // numbers below depend on it.
    std::string bodies = R"({"name": "ground"},
        {"type": 2, "position": {"x": 1, "y": 0}, "fixture": [{"density": 0.3183099, "circle": {"radius": 1}}]},
        {"type": 2, "position": {"x": 3, "y": 0}, "fixture": [{"density": 0.3183099, "circle": {"radius": 1}}]})";
    // The order matters: the gear at the end refers to entries 0 and 1, the hinge and the slide.
    // The slide's axis has length 2 and its limits are reversed on purpose.
    std::string joints = R"(
        {"type": "revolute", "name": "hinge", "bodyA": 0, "bodyB": 1, "anchorA": {"x": 1, "y": 0}, "anchorB": 0,
         "enableLimit": true, "lowerLimit": -0.5, "upperLimit": 0.5, "enableMotor": true, "motorSpeed": 2,
         "maxMotorTorque": 10, "refAngle": 0.25},
        {"type": "prismatic", "name": "slide", "bodyA": 0, "bodyB": 2, "localAxisA": {"x": 0, "y": 2},
         "enableLimit": true, "lowerLimit": 1, "upperLimit": -1, "maxMotorForce": 5},
        {"type": "distance", "name": "stick", "bodyA": 1, "bodyB": 2, "length": 2, "frequency": 0},
        {"type": "distance", "name": "spring", "bodyA": 1, "bodyB": 2, "length": 2, "frequency": 4,
         "dampingRatio": 0.5},
        {"type": "rope", "name": "rope", "bodyA": 0, "bodyB": 1, "maxLength": 1.5, "collideConnected": true},
        {"type": "wheel", "name": "wheel", "bodyA": 1, "bodyB": 2, "localAxisA": {"x": 0, "y": 1},
         "springFrequency": 4, "springDampingRatio": 0.7},
        {"type": "motor", "name": "motor", "bodyA": 0, "bodyB": 1, "anchorA": {"x": 0.5, "y": 0.25},
         "refAngle": 0.1, "maxForce": 3, "maxTorque": 4, "correctionFactor": 0.3},
        {"type": "weld", "name": "weld", "bodyA": 1, "bodyB": 2, "refAngle": 0.2, "frequency": 2},
        {"type": "friction", "name": "friction", "bodyA": 0, "bodyB": 2, "maxForce": 6, "maxTorque": 7},
        {"type": "pulley", "name": "pulley", "bodyA": 1, "bodyB": 2, "groundAnchorA": {"x": 1, "y": 5},
         "groundAnchorB": {"x": 3, "y": 5}, "lengthA": 5, "lengthB": 5, "ratio": 2},
        {"type": "mouse", "name": "mouse", "bodyA": 0, "bodyB": 2, "target": {"x": 3, "y": 1}, "maxForce": 9,
         "frequency": 5, "dampingRatio": 0.7},
        {"type": "gear", "name": "gear", "bodyA": 1, "bodyB": 2, "joint1": 0, "joint2": 1, "ratio": 3})";
    auto scene = load(sceneWith(bodies, joints));
    ASSERT_TRUE(scene);
    // The scene's list and the world's own count must agree, and both must be complete before the
    // named lookups are used.
    ASSERT_EQ(scene->joints().size(), 12u);
    EXPECT_EQ(scene->world()->GetJointCount(), 12);
    auto* hinge = static_cast<b2RevoluteJoint*>(scene->findJoint("hinge"));
    ASSERT_EQ(hinge->GetType(), e_revoluteJoint);
    EXPECT_EQ(hinge->GetLocalAnchorA(), b2Vec2(1.0f, 0.0f));
    EXPECT_TRUE(hinge->IsLimitEnabled());
    EXPECT_EQ(hinge->GetLowerLimit(), -0.5f);
    EXPECT_EQ(hinge->GetUpperLimit(), 0.5f);
    EXPECT_TRUE(hinge->IsMotorEnabled());
    EXPECT_EQ(hinge->GetMotorSpeed(), 2.0f);
    EXPECT_EQ(hinge->GetMaxMotorTorque(), 10.0f);
    EXPECT_EQ(hinge->GetReferenceAngle(), 0.25f);

    auto* slide = static_cast<b2PrismaticJoint*>(scene->findJoint("slide"));
    ASSERT_EQ(slide->GetType(), e_prismaticJoint);
    // The file gives (0, 2); the joint needs a unit axis, so the direction is kept and the length
    // dropped.
    EXPECT_EQ(slide->GetLocalAxisA(), b2Vec2(0.0f, 1.0f));
    EXPECT_EQ(slide->GetLowerLimit(), -1.0f) << "reversed limits are swapped";
    EXPECT_EQ(slide->GetUpperLimit(), 1.0f);
    EXPECT_EQ(slide->GetMaxMotorForce(), 5.0f);

    auto* stick = static_cast<b2DistanceJoint*>(scene->findJoint("stick"));
    // Frequency 0 means a rigid rod: the least, rest and greatest lengths coincide and no spring
    // is set.
    EXPECT_EQ(stick->GetLength(), 2.0f);
    EXPECT_EQ(stick->GetMinLength(), 2.0f);
    EXPECT_EQ(stick->GetMaxLength(), 2.0f);
    EXPECT_EQ(stick->GetStiffness(), 0.0f);
    auto* spring = static_cast<b2DistanceJoint*>(scene->findJoint("spring"));
    // Reduced mass 0.5 kg: k = m (2 pi f)^2, c = 2 m zeta (2 pi f).
    float omega = 2.0f * b2_pi * 4.0f;
    // With two 1 kg bodies the reduced mass is 1 * 1 / (1 + 1) = 0.5. Omega is about 25.13, so the
    // stiffness is about 315.8 and the damping about 12.57.
    EXPECT_NEAR(spring->GetStiffness(), 0.5f * omega * omega, 0.01f);
    EXPECT_NEAR(spring->GetDamping(), 2.0f * 0.5f * 0.5f * omega, 0.001f);
    // The length must be free to vary. With equal bounds the joint would be rigid and the
    // stiffness would have no effect.
    EXPECT_LT(spring->GetMinLength(), spring->GetLength());

    auto* rope = static_cast<b2DistanceJoint*>(scene->findJoint("rope"));
    ASSERT_EQ(rope->GetType(), e_distanceJoint);
    // Box2D sees a rope and a stick as the same joint type, so the scene has to remember the word
    // used in the file.
    EXPECT_EQ(scene->typeOf(rope), "rope");
    EXPECT_EQ(rope->GetMaxLength(), 1.5f);
    EXPECT_EQ(rope->GetMinLength(), b2_linearSlop);
    EXPECT_EQ(rope->GetStiffness(), 0.0f);
    EXPECT_TRUE(rope->GetCollideConnected());

    auto* wheel = static_cast<b2WheelJoint*>(scene->findJoint("wheel"));
    ASSERT_EQ(wheel->GetType(), e_wheelJoint);
    // Only the sign is checked: a given spring frequency must end up as a real stiffness rather
    // than be dropped.
    EXPECT_GT(wheel->GetStiffness(), 0.0f);
    auto* motor = static_cast<b2MotorJoint*>(scene->findJoint("motor"));
    EXPECT_EQ(motor->GetLinearOffset(), b2Vec2(0.5f, 0.25f)) << "old exports keep the offset in anchorA";
    EXPECT_EQ(motor->GetAngularOffset(), 0.1f);
    EXPECT_EQ(motor->GetMaxForce(), 3.0f);
    EXPECT_EQ(motor->GetMaxTorque(), 4.0f);
    EXPECT_EQ(motor->GetCorrectionFactor(), 0.3f);
    auto* weld = static_cast<b2WeldJoint*>(scene->findJoint("weld"));
    EXPECT_EQ(weld->GetReferenceAngle(), 0.2f);
    // For a weld, a frequency above 0 makes the joint springy against rotation; a stiffness of 0
    // would mean a rigid one.
    EXPECT_GT(weld->GetStiffness(), 0.0f);
    auto* friction = static_cast<b2FrictionJoint*>(scene->findJoint("friction"));
    EXPECT_EQ(friction->GetMaxForce(), 6.0f);
    EXPECT_EQ(friction->GetMaxTorque(), 7.0f);
    auto* pulley = static_cast<b2PulleyJoint*>(scene->findJoint("pulley"));
    EXPECT_EQ(pulley->GetRatio(), 2.0f);
    EXPECT_EQ(pulley->GetGroundAnchorA(), b2Vec2(1.0f, 5.0f));
    auto* mouse = static_cast<b2MouseJoint*>(scene->findJoint("mouse"));
    EXPECT_EQ(mouse->GetTarget(), b2Vec2(3.0f, 1.0f));
    EXPECT_EQ(mouse->GetMaxForce(), 9.0f);
    auto* gear = static_cast<b2GearJoint*>(scene->findJoint("gear"));
    ASSERT_EQ(gear->GetType(), e_gearJoint);
    // The gear's two indices must have been resolved to the very joints built from those entries,
    // not to copies.
    EXPECT_EQ(gear->GetJoint1(), hinge);
    EXPECT_EQ(gear->GetJoint2(), slide);
    EXPECT_EQ(gear->GetRatio(), 3.0f);

    // Nothing is checked after this second of simulation. The test passes as long as Box2D can
    // step all twelve joints together without an assertion stopping it.
    for (int i = 0; i < 60; ++i) scene->world()->Step(1.0f / 60.0f, 8, 3);
}

// A bad joint is skipped with a warning and the scene still loads. Its index stays taken, because
// gears refer to joints by their position in the file.
TEST(SceneLoader, JointsThatCannotBeBuiltAreLeftOutButKeepTheirPlace) {
    // Two bodies, so index 2 is the first one out of range.
    std::string bodies = R"({}, {"type": 2, "fixture": [{"density": 1, "circle": {"radius": 1}}]})";
    // In the gear case joint1 is the revolute that follows, which is fine, but joint2 is 0, the
    // gear itself.
    struct Case {
        const char* joint;
        const char* warning;
    } cases[] = {
        {R"({"type": "spring", "bodyA": 0, "bodyB": 1})", "unknown type"},
        {R"({"type": "revolute", "bodyA": 0, "bodyB": 2})", "body index out of range"},
        {R"({"type": "revolute", "bodyA": -1, "bodyB": 1})", "body index out of range"},
        {R"({"type": "weld", "bodyA": 1, "bodyB": 1})", "same body"},
        {R"({"type": "pulley", "bodyA": 0, "bodyB": 1, "ratio": 0})", "pulley ratio"},
        {R"({"type": "gear", "bodyA": 0, "bodyB": 1, "joint1": 1, "joint2": 0})", "gear needs"},
    };
    for (const Case& c : cases) {
        // The revolute after the bad joint is joint 1; a gear referring to index 1 must find it.
        std::string joints =
            std::string(c.joint) + R"(, {"type": "revolute", "name": "after", "bodyA": 0, "bodyB": 1})";
        auto scene = load(sceneWith(bodies, joints));
        ASSERT_TRUE(scene) << c.joint;
        // The list of built joints closes the gap: the revolute is entry 1 in the file but element
        // 0 here. File indices must therefore not be used on this list.
        ASSERT_EQ(scene->joints().size(), 1u) << c.joint;
        EXPECT_EQ(scene->nameOf(scene->joints()[0]), "after");
        ASSERT_FALSE(scene->warnings().empty()) << c.joint;
        EXPECT_NE(scene->warnings()[0].find(c.warning), std::string::npos) << scene->warnings()[0];
    }
}

// The gear comes first and refers to entries 2 and 1, which do not exist when it is read. Joints
// other than gears have to be built before it, while the indices still count the gear as 0.
TEST(SceneLoader, GearFindsJointsByArrayIndexWhereverItStands) {
    std::string bodies = R"({}, {"type": 2, "fixture": [{"density": 1, "circle": {"radius": 1}}]},
                            {"type": 2, "fixture": [{"density": 1, "circle": {"radius": 1}}]})";
    std::string joints = R"({"type": "gear", "name": "gear", "bodyA": 1, "bodyB": 2, "joint1": 2, "joint2": 1,
                              "ratio": 1},
                            {"type": "revolute", "name": "r1", "bodyA": 0, "bodyB": 1},
                            {"type": "revolute", "name": "r2", "bodyA": 0, "bodyB": 2})";
    auto scene = load(sceneWith(bodies, joints));
    ASSERT_TRUE(scene);
    auto* gear = static_cast<b2GearJoint*>(scene->findJoint("gear"));
    ASSERT_TRUE(gear);
    // The two indices are given in descending order, so swapping joint1 and joint2 would be
    // noticed.
    EXPECT_EQ(gear->GetJoint1(), scene->findJoint("r2"));
    EXPECT_EQ(gear->GetJoint2(), scene->findJoint("r1"));
}

// The same property list is put on the world, a body, a fixture, a joint and an image, and the
// same checks run on all five.
TEST(SceneLoader, CustomPropertiesOnEveryKindOfItem) {
    // A fragment without a trailing comma, so it can stand last in an object or be followed by an
    // explicit one. It repeats the name n with two types, and the colour named short has too few
    // components.
    std::string props = R"("customProperties": [
        {"name": "n", "int": 7}, {"name": "n", "string": "seven"}, {"name": "f", "float": "40490FDB"},
        {"name": "d", "float": 0.25}, {"name": "b", "bool": true}, {"name": "v", "vec2": {"x": 1, "y": "C1200000"}},
        {"name": "z", "vec2": 0}, {"name": "c", "color": [1, 2, 3, 4]}, {"name": "short", "color": [1, 2]}])";
    std::string text = "{" + props + R"(, "body": [{)" + props +
                       R"(, "fixture": [{"circle": {"radius": 1}, )" + props +
                       R"(}]}, {}], "joint": [{"type": "weld", "bodyA": 0, "bodyB": 1, )" + props +
                       R"(}], "image": [{"body": 0, )" + props + "}]}";
    auto scene = load(text);
    ASSERT_TRUE(scene);
    // Pointers rather than copies, so the checks read the sets held by the scene, which outlives
    // the loop.
    const engine::CustomProperties* sets[] = {
        &scene->worldProperties(), &scene->propertiesOf(scene->bodies()[0]),
        &scene->propertiesOf(scene->fixtures()[0]), &scene->propertiesOf(scene->joints()[0]),
        &scene->images()[0].properties};
    for (const engine::CustomProperties* p : sets) {
        EXPECT_EQ(p->getInt("n"), 7);
        EXPECT_EQ(p->getString("n"), "seven") << "one name may hold several types";
        EXPECT_EQ(p->getFloat("f"), 3.14159274f);
        EXPECT_EQ(p->getFloat("d"), 0.25f);
        EXPECT_TRUE(p->getBool("b"));
        EXPECT_EQ(p->getVec2("v"), engine::Vec2(1, -10));
        EXPECT_TRUE(p->hasVec2("z"));
        // The fallback of (5, 5) must not be returned: a property spelled as 0 is present and
        // holds the zero vector.
        EXPECT_EQ(p->getVec2("z", engine::Vec2(5, 5)), engine::Vec2(0, 0));
        EXPECT_EQ(p->getColor("c"), engine::Color4B(1, 2, 3, 4));
        // A colour with two components is left out of the set and the scene still loads, whereas
        // an image tint of the wrong length refuses the file.
        EXPECT_FALSE(p->hasColor("short"));
        EXPECT_FALSE(p->hasFloat("n"));
        // Lookups go by name and type together. The integer 7 is not converted to a float, so the
        // caller's fallback comes back.
        EXPECT_EQ(p->getFloat("n", -2.0f), -2.0f);
    }
    // A body without properties still has a set to ask, an empty one, so callers need no null
    // check.
    EXPECT_TRUE(scene->propertiesOf(scene->bodies()[1]).empty());
}

// Names need not be unique. The singular lookups return the first match in file order and the
// plural ones return all matches in that order.
TEST(SceneLoader, LooksItemsUpByName) {
    std::string bodies = R"({"name": "twin", "fixture": [{"name": "piece", "circle": {"radius": 1}},
                                                         {"name": "piece", "circle": {"radius": 2}},
                                                         {"circle": {"radius": 3}}]},
                            {"name": "solo"}, {"name": "twin"})";
    std::string joints = R"({"type": "weld", "name": "j", "bodyA": 0, "bodyB": 1},
                            {"type": "weld", "name": "j", "bodyA": 1, "bodyB": 2})";
    std::string images =
        R"({"name": "pic", "body": 2, "file": "a.png"}, {"name": "pic", "body": -1, "file": "b.png"},
                            {"name": "other", "body": 7})";
    auto scene = load(sceneWith(bodies, joints, images));
    ASSERT_TRUE(scene);
    const auto& all = scene->bodies();
    EXPECT_EQ(scene->findBody("twin"), all[0]);
    EXPECT_EQ(scene->findBodies("twin"), (std::vector<b2Body*>{all[0], all[2]}));
    // An unknown name gives a null pointer or an empty list, not a failure.
    EXPECT_EQ(scene->findBody("none"), nullptr);
    EXPECT_TRUE(scene->findBodies("none").empty());
    EXPECT_EQ(scene->indexOf(all[2]), 2);
    EXPECT_EQ(scene->indexOf(nullptr), -1);

    // The radii 1, 2 and 3 tell the fixtures apart, since two of them share a name. Box2D puts
    // each new fixture at the front of its body's list, so the scene needs its own list to keep
    // the file's order.
    auto pieces = scene->findFixtures("piece");
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_EQ(scene->findFixture("piece"), pieces[0]);
    EXPECT_EQ(pieces[0]->GetShape()->m_radius, 1.0f) << "file order, not Box2D's newest-first list";
    EXPECT_EQ(pieces[1]->GetShape()->m_radius, 2.0f);
    EXPECT_EQ(scene->fixtures()[2]->GetShape()->m_radius, 3.0f);

    auto names = scene->fixtureNames();
    // The size is checked before the brackets are used, because looking up a missing key in a
    // standard map would add it. The unnamed fixture is included with empty text.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names[pieces[1]], "piece");
    EXPECT_EQ(names[scene->fixtures()[2]], "");

    auto js = scene->findJoints("j");
    ASSERT_EQ(js.size(), 2u);
    EXPECT_EQ(scene->findJoint("j"), js[0]);
    // The second joint's bodyB is entry 2, which shows that the two joints named j come back in
    // file order.
    EXPECT_EQ(js[1]->GetBodyB(), all[2]);

    auto pics = scene->findImages("pic");
    ASSERT_EQ(pics.size(), 2u);
    EXPECT_EQ(scene->findImage("pic"), pics[0]);
    EXPECT_EQ(pics[0]->body, all[2]);
    EXPECT_EQ(pics[1]->file, "b.png");
    // An index of -1 means the image stands free in the world, so it has no body.
    EXPECT_EQ(pics[1]->body, nullptr);
    EXPECT_EQ(scene->findImage("other")->bodyIndex, -1) << "an out-of-range body leaves the image unattached";
}

// Ownership of the world moves to the caller, while the scene keeps its names and pointers. Those
// pointers refer to objects inside the released world and are usable only while the caller keeps
// it alive.
TEST(SceneLoader, ReleasedWorldKeepsTheLookupsValid) {
    auto scene = load(sceneWith(R"({"name": "a", "fixture": [{"name": "f", "circle": {"radius": 1}}]})"));
    ASSERT_TRUE(scene);
    std::unique_ptr<b2World> world = scene->releaseWorld();
    EXPECT_EQ(scene->world(), nullptr);
    EXPECT_EQ(scene->findBody("a")->GetWorld(), world.get());
    EXPECT_EQ(scene->nameOf(scene->findFixture("f")), "f");
}

// These faults refuse the whole scene: broken JSON, wrong types, numbers that do not fit, and
// lists that do not match. Each message must name the reason, and for nested items the place as
// well.
TEST(SceneLoader, RefusesUnreadableScenesWithAReason) {
    // 7FC00000 and 7F800000 decode well but are NaN and infinity. 1e39 fits a double yet exceeds
    // the largest float, about 3.4e38, while 1e400 overflows a double and fails in the JSON
    // parser. 70000 is beyond the 16 bits of a collision mask.
    struct Case {
        std::string text;
        const char* error;
    } cases[] = {
        {"", "not valid JSON"},
        {"{\"body\": [", "not valid JSON"},
        {"{} {}", "not valid JSON"},
        {"[1, 2]", "not a JSON object"},
        {R"({"gravity": {"x": "zz", "y": 0}})", "hex float"},
        {R"({"gravity": {"x": "3F80", "y": 0}})", "hex float"},
        {R"({"gravity": {"x": "7FC00000", "y": 0}})", "finite"},
        {R"({"gravity": {"x": "7F800000", "y": 0}})", "finite"},
        {R"({"gravity": {"x": 1e39, "y": 0}})", "finite"},
        {R"({"gravity": {"x": 1e400, "y": 0}})", "not valid JSON"},
        {R"({"gravity": [0, 1]})", "expected a vector"},
        {R"({"body": {}})", "expected an array"},
        {R"({"body": [7]})", "body 0: expected an object"},
        {R"({"body": [{"type": 3}]})", "body 0: type"},
        {R"({"body": [{"type": 1.5}]})", "expected an integer"},
        {R"({"body": [{"name": 5}]})", "name: expected a string"},
        {R"({"body": [{"awake": "yes"}]})", "true or false"},
        {R"({"body": [{"position": {"x": 1e6, "y": 0}}]})", "out of range"},
        {R"({"body": [{"name": "b", "fixture": [{"filter-maskBits": 70000, "circle": {"radius": 1}}]}]})",
         "body 0 \"b\": fixture 0: filter-maskBits"},
        {R"({"body": [{"fixture": [{"polygon": {"vertices": {"x": [0, 1, 0], "y": [0, 0]}}}]}]})",
         "different numbers"},
        {R"({"body": [{"fixture": [{"polygon": {"vertices": [0, 1]}}]}]})", "expected {"},
        {R"({"body": [{"fixture": [{"circle": {"radius": 1e7}}]}]})", "out of range"},
        {R"({"image": [{"colorTint": [1, 2, 3]}]})", "colorTint"},
        {R"({"image": [{"colorTint": [1, 2, 3, 256]}]})", "colorTint"},
        {R"({"customProperties": [{"name": "x", "int": 0.5}]})", "property 0 \"x\": int"},
    };
    for (const Case& c : cases) {
        // A new string for each case, so a reason left over from an earlier one cannot satisfy the
        // check.
        std::string error;
        EXPECT_FALSE(RubeScene::fromJson(c.text, &error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

// A parser that calls itself for each bracket would run out of stack at this depth, so the loader
// has to bound or avoid recursion and fail in the ordinary way.
TEST(SceneLoader, SurvivesDeepNestingAndOversizedText) {
    std::string deep(200000, '[');
    std::string error;
    EXPECT_FALSE(RubeScene::fromJson(deep, &error));
    EXPECT_NE(error.find("not valid JSON"), std::string::npos);
    // Here the brackets are balanced, so the depth has to be dealt with inside a document whose
    // nesting is otherwise complete.
    std::string nested =
        "{\"body\": [{\"customProperties\": " + std::string(100000, '[') + std::string(100000, ']') + "}]}";
    EXPECT_FALSE(RubeScene::fromJson(nested, &error));
    // 17 MiB of blanks. The expected reason is the size and not invalid JSON, so the length has to
    // be tested before the text is parsed.
    std::string huge(17u << 20, ' ');
    EXPECT_FALSE(RubeScene::fromJson(huge, &error));
    EXPECT_NE(error.find("larger than"), std::string::npos) << error;
    // A missing file is reported through the same error string, with no scene returned.
    EXPECT_FALSE(RubeScene::fromFile("/nonexistent/level0.json", &error));
    EXPECT_NE(error.find("cannot open"), std::string::npos);
}

// Inputs on which Box2D itself would assert: the loader must mend or leave them out, then step safely.
TEST(SceneLoader, InputBox2DWouldAssertOnIsMended) {
    // The first body's disc lies 20000 from the origin with radius 0.01, the second has mass data
    // that contradict each other, and the third has a fifth vertex almost on the square's lower
    // side.
    std::string bodies = R"(
        {"type": 2, "linearDamping": -1, "angularDamping": -2, "awake": true,
         "fixture": [{"density": 1, "circle": {"center": {"x": 20000, "y": 0}, "radius": 0.01}}]},
        {"type": 2, "awake": true, "massData-mass": 1, "massData-center": {"x": 5, "y": 0}, "massData-I": 1,
         "fixture": [{"density": 1, "circle": {"radius": 0.5}}]},
        {"type": 2, "awake": true, "fixture": [
           {"density": 1, "polygon": {"vertices": {"x": [0, 1, 1, 0, 0.5], "y": [0, 0, 1, 1, 0.0000001]}}}]})";
    auto scene = load(sceneWith(bodies));
    ASSERT_TRUE(scene);
    b2Body* far = scene->bodies()[0];
    EXPECT_EQ(far->GetLinearDamping(), 0.0f);
    EXPECT_EQ(far->GetAngularDamping(), 0.0f);
    // The disc's own share of inertia, half its radius squared or 0.00005 per unit of mass, is
    // lost in a float beside 20000 squared. With no usable inertia left, the body is kept from
    // rotating.
    EXPECT_TRUE(far->IsFixedRotation());
    // The file gives 1 about the body's origin, but a mass of 1 at distance 5 already accounts for
    // 25. About the centre that would be 1 - 25 = -24, which Box2D rejects.
    EXPECT_EQ(scene->bodies()[1]->GetInertia(), 25.0f) << "I dropped: only the centre's share remains";
    auto* polygon = static_cast<b2PolygonShape*>(scene->bodies()[2]->GetFixtureList()->GetShape());
    // The vertex 0.0000001 above the lower side adds no real corner, so the hull keeps the
    // square's four.
    EXPECT_EQ(polygon->m_count, 4);
    // At least one message for each body; the exact number is left open because one body may need
    // several repairs.
    EXPECT_GE(scene->warnings().size(), 3u);
    // Half a second of stepping, since some bad values would trip Box2D only once the world is
    // simulated.
    for (int i = 0; i < 30; ++i) scene->world()->Step(1.0f / 60.0f, 8, 3);
}

}  // namespace
