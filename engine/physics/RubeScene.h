#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/physics/CustomProperties.h"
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

// A level scene (RUBE JSON export) built into a Box2D world, with the names, custom properties and images
// of its items. Bodies keep the scene's index order; fixtures and joints keep file order. Chains become
// Box2D 2.4 chain shapes, which collide on one side only: the right-hand side of the direction of travel
// (outside of a counter-clockwise loop). A "rope" joint becomes a distance joint with minimum 0 and no
// spring (see Rope). Fixture, body and joint user data are left 0 for the game.
// Main thread, or any single thread at a time; pointers it returns are borrowed from its world.
class RubeScene {
public:
    // Builds a scene from the text of a scene file, or returns null and a one-line reason in `error`.
    static std::unique_ptr<RubeScene> fromJson(std::string_view text, std::string* error);
    // Reads a whole file and builds it; null with a reason (including an unreadable file) otherwise.
    static std::unique_ptr<RubeScene> fromFile(const std::string& path, std::string* error);

    ~RubeScene();
    RubeScene(const RubeScene&) = delete;
    RubeScene& operator=(const RubeScene&) = delete;

    // The world, owned by the scene until releaseWorld(); null after it.
    b2World* world() const { return world_.get(); }
    // Hands the world to the caller. The scene's pointers and lookups stay valid while that world lives.
    std::unique_ptr<b2World> releaseWorld();

    const SceneSettings& settings() const { return settings_; }
    const CustomProperties& worldProperties() const { return worldProperties_; }
    // Items left out or mended while loading ("body 3: fixture 1: polygon: ...; fixture left out").
    const std::vector<std::string>& warnings() const { return warnings_; }

    const std::vector<b2Body*>& bodies() const { return bodies_; }
    const std::vector<b2Fixture*>& fixtures() const { return fixtures_; }
    const std::vector<b2Joint*>& joints() const { return joints_; }
    const std::vector<SceneImage>& images() const { return images_; }

    // The first item with exactly this name, or null.
    b2Body* findBody(const std::string& name) const;
    b2Fixture* findFixture(const std::string& name) const;
    b2Joint* findJoint(const std::string& name) const;
    const SceneImage* findImage(const std::string& name) const;
    // Every item with exactly this name, in scene order.
    std::vector<b2Body*> findBodies(const std::string& name) const;
    std::vector<b2Fixture*> findFixtures(const std::string& name) const;
    std::vector<b2Joint*> findJoints(const std::string& name) const;
    std::vector<const SceneImage*> findImages(const std::string& name) const;

    // The scene name of an item ("" when unnamed or not from this scene).
    const std::string& nameOf(const b2Body* body) const;
    const std::string& nameOf(const b2Fixture* fixture) const;
    const std::string& nameOf(const b2Joint* joint) const;
    // The joint's kind as written in the scene ("revolute", "rope", ...).
    const std::string& typeOf(const b2Joint* joint) const;
    // Index of the body in bodies(), or -1.
    int indexOf(const b2Body* body) const;

    // Custom properties of an item; an empty set for unknown items.
    const CustomProperties& propertiesOf(const b2Body* body) const;
    const CustomProperties& propertiesOf(const b2Fixture* fixture) const;
    const CustomProperties& propertiesOf(const b2Joint* joint) const;

    // Every fixture of the scene with its name (unnamed ones map to ""); the game points fixture user data
    // at the strings of its own copy.
    std::map<b2Fixture*, std::string> fixtureNames() const;

private:
    friend class SceneBuilder;
    RubeScene();

    struct ItemInfo {
        std::string name;
        std::string type;  // joints only
        int index = -1;    // bodies only
        CustomProperties properties;
    };
    const ItemInfo* info(const void* item) const;

    std::unique_ptr<b2World> world_;
    SceneSettings settings_;
    CustomProperties worldProperties_;
    std::vector<std::string> warnings_;
    std::vector<b2Body*> bodies_;
    std::vector<b2Fixture*> fixtures_;
    std::vector<b2Joint*> joints_;
    std::vector<SceneImage> images_;
    std::unordered_map<const void*, ItemInfo> items_;
};

}  // namespace engine
