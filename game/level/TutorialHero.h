#pragma once

#include "game/level/Hero.h"

// The hero of the practice level: its sensors work from the first frame, its rope always settles towards
// 1.3 m, its push can be locked, and it has no boosted catapult. Main thread only.
class TutorialHero : public Hero {
public:
    // The rope restriction of the current tutorial task, kept for the tutorial controller.
    enum RopeLock : int { RopeFree = 0, NoShorten = 1, NoLengthen = 2, FixedLength = 3 };

    // The hero of `scene` (borrowed) in `layer`; autoreleased; null when the scene has no "head" body.
    static TutorialHero* create(const engine::RubeScene* scene, LevelWorld* layer);

    bool init(const engine::RubeScene* scene, LevelWorld* layer) override;
    void beginContact(b2Contact* contact) override;
    void endContact(b2Contact* contact) override;
    void update(float dt) override;
    // Back to the start off the rope; a carried star stays carried.
    void reset() override;

    // While locked, a swipe is used up without pushing.
    void setMoveLocked(bool locked) { _moveLocked = locked; }
    bool isMoveLocked() const { return _moveLocked; }
    void setRopeLock(RopeLock lock) { _ropeLock = lock; }
    RopeLock getRopeLock() const { return _ropeLock; }

private:
    TutorialHero() = default;

    bool _moveLocked = false;
    RopeLock _ropeLock = RopeFree;
};
