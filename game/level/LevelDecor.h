#pragma once

#include <string>

#include "engine/base/Math.h"

namespace engine {
class Node;
}

// The level's decorations: glow outlines, black holes and looping animation layouts on images.
// Main thread only.
class LevelDecor {
public:
    // Puts a glow outline of `color` (radius 4, strength 0.9) on `node`.
    static void glow(engine::Node* node, const engine::Color4F& color);
    // A new black-hole swirl turning in `direction` (+1 or -1); autoreleased; null when the effect is
    // missing.
    static engine::Node* blackHole(float direction);
    // Loads the animation layout `file`, names it "animation", places it at `position` on `sprite` with
    // cascading opacity and plays its timeline from frame 0 in a loop. The animation node (borrowed, held
    // by `sprite`), or null when the file is missing.
    static engine::Node* attachAnimation(engine::Node* sprite, const std::string& file,
                                         const engine::Vec2& position);
    // Plays the timeline of `file` on `node` (loaded from that file) from frame 0 in a loop.
    static void playLooped(engine::Node* node, const std::string& file);
};
