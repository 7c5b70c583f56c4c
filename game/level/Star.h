#pragma once

#include <string>

#include "game/level/RUBEObject.h"

class b2Fixture;
namespace engine {
class RubeScene;
}

// A collectible of the level: a sensor fixture and an image of the same name. Its image's tag says whether
// it is active (1) or not (0). Main thread only.
class Star : public RUBEObject {
public:
    // Which side a star belongs to.
    enum Type { HeroSide = 0, EnemySide = 1, Neither = 2 };

    // The star named `name` of `scene` (borrowed) in `layer`; autoreleased; null when the scene has no
    // fixture of that name.
    static Star* create(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name);

    // Takes the fixture, hides the image and marks it inactive; false when the fixture is missing.
    virtual bool init(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name);

    const std::string& getId() const { return _id; }
    b2Fixture* getFixture() const { return _fixture; }
    // 0 for an id containing "_A", else 1 for "_B", else 2.
    int getType() const { return _type; }

    // Marks the star active (its image shown) or not (its image hidden).
    void setActive(bool active);
    bool isActive() const;

private:
    Star() = default;

    std::string _id;
    b2Fixture* _fixture = nullptr;
    int _type = Neither;
};
