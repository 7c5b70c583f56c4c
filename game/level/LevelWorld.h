#pragma once

#include <box2d/b2_math.h>

#include <string>
#include <vector>

#include "engine/base/Math.h"

class b2Fixture;
class Enemy;
class FollowCamera;
class Hero;
class Input;
class LevelEvents;
class Star;
class Target;
struct RUBEImageInfo;
namespace engine {
class SpriteBatchNode;
}

// What the objects of a loaded level (racers, stars, anchors, the contact listener) ask of the level they
// live in; the game layer implements it, so they need not include it. Main thread only, as the layer.
class LevelWorld {
public:
    virtual ~LevelWorld() = default;

    // The racers (borrowed; null without a loaded level).
    virtual Hero* getHero() const = 0;
    virtual Enemy* getEnemy() const = 0;
    // The camera that follows the hero (borrowed).
    virtual FollowCamera* getCamera() const = 0;
    // The match the level is played in, and its input state (borrowed; null without one).
    virtual LevelEvents* getEvents() const = 0;
    virtual Input* getInput() const = 0;
    // Whether the match is running (the racers' contacts count only then).
    virtual bool isMatchRunning() const = 0;

    // The active target closest to `position` within 2 m other than `exclude` (the first of equals wins);
    // else `exclude` itself when it is within 2 m; else null. Borrowed.
    virtual Target* getClosestTarget(const b2Vec2& position, Target* exclude) const = 0;
    // The star of that fixture (borrowed), or null.
    virtual Star* getStarByFixture(const b2Fixture* fixture) const = 0;
    // Offers the hero its next star.
    virtual void createRandomStar() = 0;

    // The first image of that name, or null; every image of that name in scene order. Borrowed.
    virtual RUBEImageInfo* getInfoByName(const std::string& name) const = 0;
    virtual std::vector<RUBEImageInfo*> getAllInfoByName(const std::string& name) const = 0;
    // The fixture of that name in the loaded scene, or null. Borrowed.
    virtual b2Fixture* getFixtureByName(const std::string& name) const = 0;
    // The scene name of a fixture of a loaded level's world ("" when it has none).
    static const std::string& fixtureName(const b2Fixture* fixture);

    // Whether the level is shown: a level nobody sees draws no ropes.
    virtual bool isDrawn() const = 0;
    // The rope sprite sheet of that name ("heroRopeBatch", "enemyRopeBatch"). Borrowed.
    virtual engine::SpriteBatchNode* getRopeSheet(const std::string& name) const = 0;
    // Racer decorations at load: the carried-star image gets the particle system of `particleName` and starts
    // hidden; the magnet image gets its animation with a glow of `glow`.
    virtual void decorateCarrier(RUBEImageInfo* carrier, const std::string& particleName) = 0;
    virtual void decorateMagnet(RUBEImageInfo* magnet, const engine::Color4F& glow) = 0;
};
