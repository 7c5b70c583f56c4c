#pragma once

#include "engine/scene/Layer.h"

namespace engine {
class Scene;
}

// The layer (tag 1) of the game's one scene: holds "MainSceneLocal.csb", fitted to the visible screen, whose
// node "mainNode" receives every screen's view. Main thread only.
class MainScene : public engine::Layer {
public:
    // The layer's tag in its scene.
    static constexpr int kTag = 1;

    // A new scene holding a MainScene layer; autoreleased.
    static engine::Scene* createScene();

    // Loads and lays out the layout; always true.
    bool init();

protected:
    MainScene() = default;
};
