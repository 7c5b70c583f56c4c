#pragma once

#include <cstdint>
#include <string>

#include "engine/base/Math.h"

class b2Body;
namespace engine {
class Sprite;
}

// One image of a loaded level scene and the sprite that shows it. Owned by the game layer. Main thread
// only.
struct RUBEImageInfo {
    engine::Sprite* sprite = nullptr;  // held by the game layer's draw node
    int32_t renderOrder = 0;           // the sprite's local z-order
    std::string name;
    b2Body* body = nullptr;  // borrowed from the layer's world; null for a free image
    float scale = 0.0f;      // current height in world units
    float baseScale = 0.0f;  // height as loaded; racers scale relative to it
    float aspectScale = 1.0f;
    float angle = 0.0f;    // radians, relative to the body
    engine::Vec2 center;   // in body coordinates (world coordinates without a body)
    float opacity = 1.0f;  // 0..1
    bool flip = false;
    engine::Color4B colorTint;
};
