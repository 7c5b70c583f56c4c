#pragma once

#include <string>
#include <string_view>

#include "engine/physics/SceneDescription.h"

namespace engine {

// Reads the text of a RUBE JSON scene export into a checked SceneDescription. Missing keys take the
// format's defaults; numbers may be JSON numbers or 8-digit hex floats. Items Box2D could not build (bad
// polygons, unknown joint kinds, joints on missing bodies) are left out with a warning; anything that
// makes the scene unreadable (not JSON, wrong value types, non-finite numbers, coordinates out of range,
// sizes over the limits) fails. Any thread.
class SceneParser {
public:
    // Largest accepted scene text, and the item limits that keep hostile files from exhausting memory.
    static constexpr size_t kMaxTextBytes = 16u << 20;
    static constexpr size_t kMaxBodies = 100000;
    static constexpr size_t kMaxFixtures = 400000;
    static constexpr size_t kMaxJoints = 100000;
    static constexpr size_t kMaxImages = 100000;
    static constexpr size_t kMaxVertices = 1000000;  // over all shapes
    // Largest magnitude of a position, vertex or radius, in metres.
    static constexpr float kMaxCoordinate = 1.0e5f;

    // Fills `out` and returns true, or returns false with a one-line reason in `error`.
    static bool parse(std::string_view text, SceneDescription& out, std::string& error);
};

}  // namespace engine
