#pragma once

#include <string>

#include "game/level/RUBEObject.h"

class b2Body;
namespace engine {
class RubeScene;
}

// A rope anchor: a named body of the level scene. Main thread only.
class Target : public RUBEObject {
public:
    // The anchor named `name` of `scene` (borrowed) in `layer`; autoreleased; null when the scene has no
    // body of that name.
    static Target* create(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name);

    // Takes the body; false when it is missing.
    virtual bool init(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name);

    const std::string& getId() const { return _id; }
    // Borrowed from the layer's world.
    b2Body* getBody() const { return _body; }

private:
    Target() = default;

    std::string _id;
    b2Body* _body = nullptr;
};
