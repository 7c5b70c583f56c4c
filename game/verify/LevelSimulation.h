#pragma once

#include <box2d/b2_math.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/physics/Rope.h"

class b2Body;
class b2Fixture;
class b2World;
namespace engine {
class RubeScene;
struct SceneDescription;
}  // namespace engine

// The hero alone in a level's world, stepped as the level world steps it (steps of 1/60 s, 8 velocity and
// 3 position iterations) under the racer's rules: its rope to an anchor, pushes, portal travel, the finish
// ring's funnel, catapult pads, the finish and score sensors and the reset when it leaves the play area.
// What the player did (ropes, lengths, pushes, stars) is applied from outside; the simulation only says
// where that leads. The enemy is left out (the racers never touch). One thread at a time.
class LevelSimulation {
public:
    // Where a fixture of the level stands in the racer's rules.
    enum class Role { None, Finish, Score, PortalEntry, PortalExit, Gate, Catapult, Star };

    // Builds the level from its parsed scene (copied); null with a reason when the scene has no hero.
    static std::unique_ptr<LevelSimulation> create(const engine::SceneDescription& scene, std::string* error);
    ~LevelSimulation();
    LevelSimulation(const LevelSimulation&) = delete;
    LevelSimulation& operator=(const LevelSimulation&) = delete;

    // One world step of the level's frame time, contacts included.
    void step();
    // What the hero's frame does when it is not holding a rope: the portal and the funnel. Entering a
    // portal and being captured by the funnel each release the rope, and the run shows that release:
    // `releases` is how many the run has at this step beyond the ones that dropped the rope. The funnel
    // needs one (a player holding on with no anchor in reach is not captured).
    void letGo(int releases);
    // Resets the hero when it has left the play area (as the level world does after each step): back to its
    // start, at rest, off any rope. True when it did.
    bool checkBounds();

    // Ties the rope to the anchor whose body stands at `target` (no rope and false when there is none).
    bool shootRope(const b2Vec2& target);
    void releaseRope();
    bool hasRope() const { return static_cast<bool>(_rope); }
    float ropeLength() const;
    void setRopeLength(float length);
    void push(const b2Vec2& force);
    // Puts the hero where a recorded state says it was.
    void setState(const b2Vec2& position, const b2Vec2& velocity, float angularVelocity);

    b2Body* hero() const { return _hero; }
    b2Vec2 position() const;
    b2Vec2 velocity() const;
    bool inPortal() const { return _inPortal; }
    bool inGate() const { return _inGate; }
    bool atFinish() const { return _atFinish; }
    bool atScore() const { return _atScore; }
    bool onCatapult() const { return _onCatapult; }
    bool carriesStar() const { return _carrying; }
    void setCarriesStar(bool carrying) { _carrying = carrying; }
    void setFunnel(bool enabled) { _funnel = enabled; }

    // The hero-side star of that name (its index), or -1; the number of hero-side stars.
    int starIndex(const std::string& name) const;
    size_t starCount() const { return _stars.size(); }
    // How far the hero's main fixture (or, with `magnet`, its magnet too) is from star `index`; 0 when
    // they overlap.
    float distanceToStar(int index, bool magnet) const;
    // How far the hero is from the score sensor and from the nearest catapult pad (0 inside).
    float distanceToScore() const;
    float distanceToCatapult() const;
    // The anchor nearest to `point` and its distance (a huge distance when the level has none).
    float nearestAnchor(const b2Vec2& point, b2Vec2* anchor) const;

    // For the contact listener.
    void beginContact(b2Fixture* own, b2Fixture* other);
    void endContact(b2Fixture* own, b2Fixture* other);

private:
    class Contacts;
    struct FixtureRole {
        Role role = Role::None;
        b2Body* exit = nullptr;  // the exit of a portal entry
    };
    LevelSimulation() = default;
    const FixtureRole& roleOf(const b2Fixture* fixture) const;
    float distanceToFixtures(const std::vector<b2Fixture*>& fixtures, const b2Fixture* own) const;

    std::unique_ptr<engine::RubeScene> _scene;
    std::unique_ptr<Contacts> _contacts;
    b2World* _world = nullptr;
    b2Body* _hero = nullptr;
    b2Fixture* _main = nullptr;
    b2Fixture* _magnet = nullptr;
    b2Vec2 _start{0.0f, 0.0f};
    std::vector<b2Body*> _anchors;
    std::vector<b2Fixture*> _stars;
    std::vector<std::string> _starNames;
    std::vector<b2Fixture*> _scoreFixtures;
    std::vector<b2Fixture*> _catapults;
    std::vector<FixtureRole> _roles;  // by the index kept in each fixture's user data (0: none)
    // The play area in metres.
    float _minX = 0.0f, _maxX = 0.0f, _minY = 0.0f, _maxY = 0.0f;
    float _areaWidth = 0.0f, _areaHeight = 0.0f;

    engine::Rope _rope;
    engine::Rope _portalRope;
    engine::Rope _gateRope;
    b2Body* _portalEntry = nullptr;
    b2Body* _portalExit = nullptr;
    b2Body* _gateBody = nullptr;
    bool _funnel = false;
    bool _atFinish = false;
    bool _atScore = false;
    bool _inPortal = false;
    bool _inGate = false;
    bool _onCatapult = false;
    bool _carrying = false;
};
