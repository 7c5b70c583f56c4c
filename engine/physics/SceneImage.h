#pragma once

#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/physics/CustomProperties.h"

class b2Body;

namespace engine {

// One image of a loaded scene: display data only, never seen by the physics world.
struct SceneImage {
    std::string name;
    std::string file;           // as stored in the scene: an atlas frame name for our levels
    b2Body* body = nullptr;     // the body it is attached to (borrowed from the scene's world), or null
    int bodyIndex = -1;         // index of that body in the scene, -1 when not attached
    Vec2 center;                // body-local centre, world coordinates when not attached
    float angle = 0.0f;         // radians, relative to the body
    float scale = 0.0f;         // height in world units
    float aspectScale = 1.0f;   // multiplies the file's width/height ratio
    bool flip = false;          // mirrored left-right
    float opacity = 0.0f;       // 0..1; the format's default for a missing value is 0
    int filter = 1;             // 0 nearest, 1 linear
    float renderOrder = 0.0f;   // drawn from low to high
    Color4B colorTint;          // opaque white unless given
    std::vector<Vec2> corners;  // the quad as stored (same frame as center); empty when absent
    CustomProperties properties;
};

}  // namespace engine
