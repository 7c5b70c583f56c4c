#pragma once

#include <vector>

#include "engine/physics/Rope.h"

class VPoint;
class VStick;
namespace engine {
class Sprite;
class SpriteBatchNode;
}  // namespace engine

// The drawn rope: a chain of Verlet points tied by fixed-length sticks, pinned at both ends to a rope's
// anchors, and drawn as one textured sprite per stick. Purely visual: it never acts on the bodies. Works in
// rope units (world metres × 100); its sprites live in world units. Main thread only (or under the world
// lock, since it reads the rope's bodies).
class VRope {
public:
    // Builds the chain for `rope` (a handle; the joint is not owned and must outlive this). With a `sheet`,
    // one sprite per stick is added to the sheet's parent (the game layer's draw node) with its texture.
    VRope(const engine::Rope& rope, engine::SpriteBatchNode* sheet);
    virtual ~VRope();
    VRope(const VRope&) = delete;
    VRope& operator=(const VRope&) = delete;

    // Advances the chain one frame: pins the ends, lets gravity act on the inner points, then 100 passes
    // of pinning and stick contraction; the ends are left exactly on the anchors.
    void update(float dt);
    // Puts every sprite on its stick.
    void updateSprites();
    // Detaches every sprite from its parent and forgets them; points and sticks stay.
    void removeSprites();

    int getCount() const { return _count; }
    const std::vector<VPoint*>& getPoints() const { return _points; }
    const std::vector<VStick*>& getSticks() const { return _sticks; }
    // Borrowed; the sheet's parent holds them.
    const std::vector<engine::Sprite*>& getSprites() const { return _sprites; }

private:
    void pinEnds(float ax, float ay, float bx, float by);
    // The constraint passes of one update, the ends pinned at (ax, ay) and (bx, by) before each.
    void contract(float ax, float ay, float bx, float by);

    int _count = 0;
    std::vector<VPoint*> _points;
    std::vector<VStick*> _sticks;
    std::vector<engine::Sprite*> _sprites;
    engine::SpriteBatchNode* _sheet;
    float _antiSag = 0.1f;
    engine::Rope _rope;
};
