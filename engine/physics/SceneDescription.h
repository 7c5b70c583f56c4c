#pragma once

// The plain data of a scene file after parsing and checking, before any Box2D object exists. The parser
// fills it; the builder turns it into a world. Values here are already safe to hand to Box2D.

#include <box2d/b2_math.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/physics/CustomProperties.h"
#include "engine/physics/SceneImage.h"

namespace engine {

struct ShapeDescription {
    enum class Kind { Circle, Polygon, Edge, Chain, Loop };
    Kind kind = Kind::Circle;
    b2Vec2 center{0.0f, 0.0f};     // circle
    float radius = 0.0f;           // circle
    std::vector<b2Vec2> vertices;  // polygon (convex hull, counter-clockwise), edge (2), chain, loop
    bool hasPrevVertex = false;    // chain ghost vertices; for an edge, vertex0 and vertex3
    bool hasNextVertex = false;
    b2Vec2 prevVertex{0.0f, 0.0f};
    b2Vec2 nextVertex{0.0f, 0.0f};
};

struct FixtureDescription {
    std::string name;
    float density = 0.0f;
    float friction = 0.0f;
    float restitution = 0.0f;
    bool sensor = false;
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
    ShapeDescription shape;
    CustomProperties properties;
};

struct BodyDescription {
    std::string name;
    int type = 0;  // 0 static, 1 kinematic, 2 dynamic
    b2Vec2 position{0.0f, 0.0f};
    float angle = 0.0f;
    b2Vec2 linearVelocity{0.0f, 0.0f};
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    float gravityScale = 1.0f;
    bool bullet = false;
    bool allowSleep = true;
    bool awake = false;
    bool active = true;
    bool fixedRotation = false;
    float mass = 0.0f;
    b2Vec2 massCenter{0.0f, 0.0f};
    float massI = 0.0f;
    std::vector<FixtureDescription> fixtures;
    CustomProperties properties;
};

// Every key any joint kind reads; each kind uses its own subset (missing keys are 0 / false).
struct JointDescription {
    std::string type;
    std::string name;
    int bodyA = 0;
    int bodyB = 0;
    bool collideConnected = false;
    b2Vec2 anchorA{0.0f, 0.0f};
    b2Vec2 anchorB{0.0f, 0.0f};
    b2Vec2 localAxisA{0.0f, 0.0f};
    b2Vec2 groundAnchorA{0.0f, 0.0f};
    b2Vec2 groundAnchorB{0.0f, 0.0f};
    b2Vec2 target{0.0f, 0.0f};
    b2Vec2 linearOffset{0.0f, 0.0f};
    float refAngle = 0.0f;
    bool enableLimit = false;
    float lowerLimit = 0.0f;
    float upperLimit = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
    float maxMotorForce = 0.0f;
    float length = 0.0f;
    float frequency = 0.0f;
    float dampingRatio = 0.0f;
    float springFrequency = 0.0f;
    float springDampingRatio = 0.0f;
    float maxLength = 0.0f;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    float correctionFactor = 0.0f;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 0.0f;
    int joint1 = -1;
    int joint2 = -1;
    CustomProperties properties;
};

struct SceneDescription {
    b2Vec2 gravity{0.0f, 0.0f};
    bool allowSleep = false;
    bool autoClearForces = false;
    bool warmStarting = false;
    bool continuousPhysics = false;
    bool subStepping = false;
    int velocityIterations = 0;
    int positionIterations = 0;
    float stepsPerSecond = 0.0f;
    std::vector<BodyDescription> bodies;
    std::vector<JointDescription> joints;
    std::vector<SceneImage> images;  // body pointers are filled in by the builder
    CustomProperties properties;
    std::vector<std::string> bitplaneNames;
    std::vector<std::string> warnings;  // items skipped or mended while parsing
};

}  // namespace engine
