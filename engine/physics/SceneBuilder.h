#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/physics/CustomProperties.h"
#include "engine/physics/SceneDescription.h"
#include "engine/physics/SceneImage.h"

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;

namespace engine {

// The editor's simulation settings and world switches, as stored in the scene.
struct SceneSettings {
    Vec2 gravity;
    bool allowSleep = false;
    bool autoClearForces = false;
    bool warmStarting = false;
    bool continuousPhysics = false;
    bool subStepping = false;
    int velocityIterations = 0;
    int positionIterations = 0;
    float stepsPerSecond = 0.0f;
    // 1 / stepsPerSecond, or 1/60 s when the scene gives no usable rate.
    float timeStep() const { return stepsPerSecond > 0.0f ? 1.0f / stepsPerSecond : 1.0f / 60.0f; }
};

// What the builder makes of a scene: the world and the lookup tables a RubeScene answers from.
struct BuiltScene {
    struct ItemInfo {
        std::string name;
        std::string type;  // joints only
        int index = -1;    // bodies only
        CustomProperties properties;
    };

    BuiltScene();
    ~BuiltScene();
    BuiltScene(BuiltScene&&) noexcept;
    BuiltScene& operator=(BuiltScene&&) noexcept;

    std::unique_ptr<b2World> world;
    SceneSettings settings;
    CustomProperties worldProperties;
    std::vector<std::string> warnings;
    std::vector<b2Body*> bodies;
    std::vector<b2Fixture*> fixtures;
    std::vector<b2Joint*> joints;
    std::vector<SceneImage> images;
    std::unordered_map<const void*, ItemInfo> items;
};

// Turns a checked SceneDescription into a Box2D world and the scene's lookup tables: bodies, then their
// fixtures and mass, then joints (gear joints last), then images. Any thread, one scene at a time.
class SceneBuilder {
public:
    static BuiltScene build(SceneDescription description);
};

}  // namespace engine
