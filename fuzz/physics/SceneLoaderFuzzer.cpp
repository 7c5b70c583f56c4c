// Feeds arbitrary bytes to the level-scene loader; a scene it accepts is also stepped, so whatever the
// loader hands to Box2D must be something Box2D can simulate.
#include <box2d/box2d.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/physics/RubeScene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto scene = engine::RubeScene::fromJson(std::string(reinterpret_cast<const char*>(data), size), &error);
    if (!scene) return 0;
    for (int i = 0; i < 3; ++i) scene->world()->Step(1.0f / 60.0f, 8, 3);
    for (b2Fixture* f : scene->fixtures()) scene->nameOf(f);
    return 0;
}
