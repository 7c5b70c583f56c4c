#pragma once

#include "game/level/PlayerObject.h"

// The opponent's racer. Its ropes, pushes and rope lengths come from the replayed run (see StampWorker);
// once per frame it only travels through portals and the funnel and redraws its rope. Main thread only
// (the replay moves its body under the world lock).
class Enemy : public PlayerObject {
public:
    // The enemy of `scene` (borrowed) in `layer`; autoreleased; null when the scene has no "enemy" body.
    static Enemy* create(const engine::RubeScene* scene, LevelWorld* layer);

    // Takes the "enemy" items; the skin is always the enemy's.
    bool init(const engine::RubeScene* scene, LevelWorld* layer) override;
    // One frame: portal travel, funnel capture, image scale, rope drawing.
    virtual void update(float dt);

    void setMagnetEnabled() override;
    void setFunnelEnabled() override;
    void setCatapultEnabled() override;
    void createVRope() override;
    void stopAnimation() override;

protected:
    Enemy() = default;
};
