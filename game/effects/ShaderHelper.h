#pragma once

#include "engine/base/Math.h"

namespace engine {
class Node;
class Sprite;
}  // namespace engine

// The catalogue of the game's sprite effects. `init` compiles the effect programs from the package's shaders/
// files into the engine's program cache; each effect operation gives a node a new program state of its
// program with the effect's uniforms. Effects go on sprites and on widgets; other nodes are left alone.
// Main thread only.
class ShaderHelper {
public:
    // Program cache names of the effect programs.
    static constexpr const char* kColorSprite = "color_sprite";
    static constexpr const char* kColorDynamic = "color_dynamic";
    static constexpr const char* kColorDynamic2 = "color_dynamic2";
    static constexpr const char* kHint = "hint";
    static constexpr const char* kFillColor = "fill_color";
    static constexpr const char* kFlip = "flip";
    static constexpr const char* kShockwave = "shockwave";
    static constexpr const char* kBlackHole = "black_hole";
    // The sprite frame the black hole swirls.
    static constexpr const char* kNoiseFrame = "img/noise.png";

    // The one catalogue, created and initialised on first use (borrowed; never destroyed).
    static ShaderHelper* getInstance();

    // Compiles the effect programs and adds those that build to the program cache.
    void init();

    // Gives `node` the engine's default picture program (no effect).
    void normalSprite(engine::Node* node);
    // Puts a glow of `color` reaching `radius` texture pixels around `node`'s picture; `time` paces its
    // pulse. Four zeros mean no effect (`normalSprite`). The glow program is compiled anew from
    // "shaders/glow.fsh" each time; when it cannot be built the node keeps what it had.
    void glowSprite(engine::Node* node, const engine::Color4F& color, float radius, float time);
    // A new sprite of the noise frame that draws a black hole swirling in `direction` (1 or -1);
    // autoreleased; null when the program or the frame is missing. The caller places and scales it.
    engine::Sprite* createBlackHole(float direction);

private:
    ShaderHelper() = default;
    ~ShaderHelper() = delete;
};
