#pragma once

#include <memory>

#include "engine/physics/SceneDescription.h"

namespace engine {

class RubeScene;

// Turns a checked SceneDescription into a Box2D world and the scene's lookup tables: bodies, then their
// fixtures and mass, then joints (gear joints last), then images. Any thread, one scene at a time.
class SceneBuilder {
public:
    static std::unique_ptr<RubeScene> build(SceneDescription description);
};

}  // namespace engine
