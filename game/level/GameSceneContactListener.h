#pragma once

#include <box2d/b2_world_callbacks.h>

class LevelWorld;

// Routes the world's contacts to the hero, then the enemy, of a game layer; each racer decides whether the
// contact concerns it. Called by Box2D during a step (main thread, under the world lock).
class GameSceneContactListener : public b2ContactListener {
public:
    // `layer` is borrowed and must outlive the listener (the layer owns it).
    explicit GameSceneContactListener(LevelWorld* layer) : _layer(layer) {}
    ~GameSceneContactListener() override = default;

    void BeginContact(b2Contact* contact) override;
    void EndContact(b2Contact* contact) override;

private:
    LevelWorld* _layer;
};
