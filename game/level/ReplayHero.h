#pragma once

#include "game/level/Hero.h"

// The player's racer when a match already played is watched again: the hero's own recorded run moves it,
// as the opponent's run moves the enemy (see StampWorker), so it reads no input, grabs no star and scores
// nothing by itself. The camera follows it as it followed the hero. Main thread only (the replay moves its
// body under the world lock).
class ReplayHero : public Hero {
public:
    // The replayed hero of `scene` (borrowed) in `layer`; autoreleased; null without a "head" body.
    static ReplayHero* create(const engine::RubeScene* scene, LevelWorld* layer);

    bool init(const engine::RubeScene* scene, LevelWorld* layer) override;
    // One frame: portal travel, funnel capture, the camera, image scale and rope drawing.
    void update(float dt) override;
    // Out of the play area: back to the start quietly (the run's next sample puts it where it was).
    void reset() override;
    // Stars are the run's: touching one takes nothing.
    void onBeginContact(b2Fixture* fixture) override;

protected:
    ReplayHero() = default;
};
