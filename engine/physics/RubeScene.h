#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Math.h"
#include "engine/physics/CustomProperties.h"
#include "engine/physics/SceneBuilder.h"
#include "engine/physics/SceneImage.h"

class b2World;
class b2Body;
class b2Fixture;
class b2Joint;

namespace engine {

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
    // Builds a scene already parsed and checked (SceneParser); never null.
    static std::unique_ptr<RubeScene> fromDescription(SceneDescription description);

    ~RubeScene();
    RubeScene(const RubeScene&) = delete;
    RubeScene& operator=(const RubeScene&) = delete;

    // The world, owned by the scene until releaseWorld(); null after it.
    b2World* world() const { return scene_.world.get(); }
    // Hands the world to the caller. The scene's pointers and lookups stay valid while that world lives.
    std::unique_ptr<b2World> releaseWorld();

    const SceneSettings& settings() const { return scene_.settings; }
    const CustomProperties& worldProperties() const { return scene_.worldProperties; }
    // Items left out or mended while loading ("body 3: fixture 1: polygon: ...; fixture left out").
    const std::vector<std::string>& warnings() const { return scene_.warnings; }

    const std::vector<b2Body*>& bodies() const { return scene_.bodies; }
    const std::vector<b2Fixture*>& fixtures() const { return scene_.fixtures; }
    const std::vector<b2Joint*>& joints() const { return scene_.joints; }
    const std::vector<SceneImage>& images() const { return scene_.images; }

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
    explicit RubeScene(BuiltScene built);

    using ItemInfo = BuiltScene::ItemInfo;
    const ItemInfo* info(const void* item) const;

    BuiltScene scene_;
};

}  // namespace engine
