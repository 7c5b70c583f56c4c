#pragma once

#include "engine/base/Math.h"

class b2Body;
namespace engine {
class Node;
}

// Moves the node that holds the game layer so that the point the followed body is heading for stays at half
// the width and 60 % of the height of the screen (below a covered top, see setTopInset), smoothly, without scrolling past the level's edges. The
// point is led at most a few metres ahead of the body, and a body to keep in view (the hero) never leaves the
// inner part of the screen. Owned by the game layer. Main thread only.
class FollowCamera {
public:
    // Follows `target` (borrowed, may be null) by moving `view` (borrowed; its child "worldNode" is the game
    // layer). Sets the view's scale to 1 and keeps it in bounds at once.
    FollowCamera(b2Body* target, engine::Node* view);

    // Follows `body` from now on (null stops following); the zoom and the view's scale return to 1.
    void setTarget(b2Body* body);
    b2Body* getTarget() const { return _target; }

    // Keeps `body` (borrowed, may be null) inside `inner`, a rectangle in the coordinates of the view's
    // parent (the screen), whatever the camera follows.
    void setKeepInView(b2Body* body, const engine::Rect& inner);
    // The top `points` of the screen are covered (the match's info panel): the focus is kept at 60 % of the
    // height below them, and the level's top edge may come down to their foot, so what lies at the very top
    // of a level can be seen below the panel.
    void setTopInset(float points);
    float getTopInset() const { return _topInset; }
    // Puts the view at once where following `point` (world units) settles, within the level's edges.
    void jumpTo(const engine::Vec2& point);

    // One frame: follow, keep the kept body in view, then keep in bounds.
    void update(float dt);

    // The smoothed look-ahead point, world units.
    const engine::Vec2& getFocus() const { return _focus; }
    float getZoom() const { return _zoom; }

private:
    void follow(float dt);
    void keepInView();
    void check();
    // Where a world point is on the screen (the view's parent).
    engine::Vec2 onScreen(const engine::Vec2& point) const;

    b2Body* _target;
    engine::Node* _view;
    engine::Node* _worldNode;
    engine::Vec2 _lookAhead;
    engine::Vec2 _focus{0.0f, -200.0f};
    float _zoom = 1.0f;
    b2Body* _kept = nullptr;
    engine::Rect _inner;
    float _topInset = 0.0f;
};
