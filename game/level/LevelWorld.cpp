#include "game/level/LevelWorld.h"

#include <box2d/b2_fixture.h>

#include <cstdint>

namespace {
const std::string kNoName;
}  // namespace

// The layer points every fixture's user data at its name when it loads a scene.
const std::string& LevelWorld::fixtureName(const b2Fixture* fixture) {
    const auto* name =
        reinterpret_cast<const std::string*>(const_cast<b2Fixture*>(fixture)->GetUserData().pointer);
    return name ? *name : kNoName;
}
