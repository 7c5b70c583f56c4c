#pragma once

#include "game/level/GameLayer.h"
#include "game/level/TutorialHero.h"

// The practice level of the game tutorial (level 999): no opponent, no stamp worker, a still camera; the
// tutorial controller pauses it (setPaused). Main thread only.
class TutorialLayer : public GameLayer {
public:
    // The practice level added to `parent` (borrowed), its hero reading the input of `events` (borrowed, as
    // for a GameLayer); autoreleased; null if init fails.
    static TutorialLayer* create(engine::Node* parent, LevelEvents* events = nullptr);

    // Loads level 999 into `parent`, running.
    virtual bool init(engine::Node* parent, LevelEvents* events);

    // The tutorial's hero (borrowed), or null.
    TutorialHero* getHero() const override;
    // The first anchor whose id is `name` (borrowed), or null.
    Target* getTarget(const std::string& name) const;

    // The boosts stay off: hides the funnel and catapult animations of the hero's side.
    void setHeroConfig(bool magnet, bool funnel, bool catapult) override;
    // Activates "star_0_A"; sends nothing.
    void createRandomStar() override;
    void afterLoadProcessing(const engine::RubeScene* scene) override;
    // Drops the level; the match hears nothing of it.
    void clear() override;
    void update(float dt) override;

private:
    TutorialLayer() = default;
    using GameLayer::init;
};
