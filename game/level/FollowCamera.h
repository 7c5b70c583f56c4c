#pragma once

#include "engine/base/Math.h"

class b2Body;
namespace engine {
class Node;
}

// Moves the node that holds the game layer so that the point the followed body is heading for stays at half
// the width and 60 % of the height of the screen, smoothly, without scrolling past the level's edges.
// Owned by the game layer. Main thread only.
class FollowCamera {
public:
    // Follows `target` (borrowed, may be null) by moving `view` (borrowed; its child "worldNode" is the game
    // layer). Sets the view's scale to 1 and keeps it in bounds at once.
    FollowCamera(b2Body* target, engine::Node* view);

    // Follows `body` from now on (null stops following); the zoom and the view's scale return to 1.
    void setTarget(b2Body* body);
    b2Body* getTarget() const { return _target; }

    // One frame: follow, then keep in bounds.
    void update(float dt);

    // The smoothed look-ahead point, world units.
    const engine::Vec2& getFocus() const { return _focus; }
    float getZoom() const { return _zoom; }

private:
    void follow(float dt);
    void check();

    b2Body* _target;
    engine::Node* _view;
    engine::Node* _worldNode;
    engine::Vec2 _lookAhead;
    engine::Vec2 _focus{0.0f, -200.0f};
    float _zoom = 1.0f;
};
