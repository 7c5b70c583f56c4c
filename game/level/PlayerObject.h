#pragma once

#include <box2d/b2_math.h>

#include "engine/physics/Rope.h"
#include "game/level/RUBEObject.h"

class b2Body;
class b2Contact;
class b2Fixture;
class Target;
class VRope;
struct RUBEImageInfo;
namespace engine {
class RubeScene;
}

// A racer: a ball on a rope that swings from anchor targets, passes portals, is captured by the finish
// ring's funnel, launches from catapult pads and carries stars. The base of the hero and the enemy.
// Main thread only (the replay worker moves the enemy's body under the world lock).
class PlayerObject : public RUBEObject {
public:
    ~PlayerObject() override;

    bool init(LevelWorld* layer) override;
    // Finds the racer's items in `scene` (borrowed); false when they are missing. The base stores the
    // layer and clears every pointer and flag.
    virtual bool init(const engine::RubeScene* scene, LevelWorld* layer);

    // Contact routing from the layer's listener; ignored until the match has started.
    virtual void beginContact(b2Contact* contact);
    virtual void endContact(b2Contact* contact);

    // Boosts; the base does nothing.
    virtual void setMagnetEnabled();
    virtual void setFunnelEnabled();
    virtual void setCatapultEnabled();
    // Rebuilds the drawn rope for the current rope; the base does nothing.
    virtual void createVRope();
    // Removes the drawn rope's sprites and deletes it.
    virtual void destroyVRope();
    // Stops the magnet animation; the base does nothing.
    virtual void stopAnimation();
    // A contact of the main or magnet fixture with `fixture`; the base does nothing.
    virtual void onBeginContact(b2Fixture* fixture);

    // Shoots the rope at the closest target in reach (see LevelWorld::getClosestTarget). The hero aims from
    // its body and never at its last target again while another is in reach; a replay aims from
    // `position` (its body when (0, 0)). False when no target is in reach or the racer is in a portal.
    bool createRope(b2Vec2 position);
    // Releases the rope (and its drawing); the hero then sends "rope_destroyed".
    void destroyRope();
    // Shows or hides the carried star (the carrier image's tag 1 or 0), as a replayed run says.
    void setHaveStar(bool have);
    // The rope that pulls the racer into a portal entry `body`.
    void createPortalRope(b2Body* body);
    // Ends portal travel: the rope, the in-portal state and both portal bodies.
    void destroyPortalRope();
    // The rope that pulls the racer into the finish ring (`body` is the funnel's); damps the racer.
    void createGateRope(b2Body* body);
    // Ends the capture: the rope, the in-gate state, and the damping.
    void destroyGateRope();

    // Borrowed from the layer's world.
    b2Body* getBody() const { return _body; }
    // The rope to the current target (a handle; empty when off the rope).
    engine::Rope& getRope() { return _rope; }
    const engine::Rope& getPortalRope() const { return _portalRope; }
    const engine::Rope& getGateRope() const { return _gateRope; }
    b2Fixture* getMainFixture() const { return _mainFixture; }
    b2Fixture* getMagnetFixture() const { return _magnetFixture; }
    Target* getCurrentTarget() const { return _currentTarget; }
    Target* getLastTarget() const { return _lastTarget; }
    VRope* getVisualRope() const { return _visualRope; }
    bool isOnRope() const { return static_cast<bool>(_rope); }
    bool isInPortal() const { return _inPortal; }
    bool isInGate() const { return _inGate; }
    bool isIsOnCatapult() const { return _onCatapult; }
    bool isAtFinish() const { return _atFinish; }
    bool isAtScore() const { return _atScore; }
    bool isMagnetEnabled() const { return _magnetEnabled; }
    bool isFunnelEnabled() const { return _funnelEnabled; }
    bool isCatapultEnabled() const { return _catapultEnabled; }
    float getPortalScale() const { return _portalScale; }

protected:
    PlayerObject() = default;

    // The contact rules themselves, without the match-started test.
    void handleBeginContact(b2Contact* contact);
    void handleEndContact(b2Contact* contact);
    // Which fixture of `contact` is this racer's (null if neither), and the other one.
    b2Fixture* ownFixture(b2Contact* contact, b2Fixture** other) const;
    // Portal travel and funnel capture while off the rope; `portalRate` is metres per second the portal
    // rope shrinks by, `hero` says whether notifications and the camera take part, `sound` whether the
    // entry plays its sound.
    void updatePortal(float dt, float portalRate, bool hero, bool sound);
    void updateFunnel(float dt, bool hero);
    // Grows the images back after a portal and advances the drawn rope.
    void updateTail(float dt);
    // The racer's carried-star image ("head" or "enemy"), or null.
    RUBEImageInfo* carrierImage() const { return _imageInfos[0]; }
    bool carriesStar() const;

    b2Body* _body = nullptr;
    b2Fixture* _mainFixture = nullptr;
    b2Fixture* _magnetFixture = nullptr;
    Target* _currentTarget = nullptr;
    Target* _lastTarget = nullptr;
    VRope* _visualRope = nullptr;
    b2Body* _portalEntryBody = nullptr;
    b2Body* _portalExitBody = nullptr;
    b2Body* _gateBody = nullptr;
    engine::Rope _rope;
    engine::Rope _portalRope;
    engine::Rope _gateRope;
    RUBEImageInfo* _imageInfos[3] = {nullptr, nullptr, nullptr};
    bool _isReplay = false;
    bool _magnetEnabled = false;
    bool _funnelEnabled = false;
    bool _catapultEnabled = false;
    bool _atFinish = false;
    bool _atScore = false;
    bool _inPortal = false;
    bool _inGate = false;
    bool _onCatapult = false;
    float _portalScale = 0.4f;
    float _gateLength = 0.0f;
};
