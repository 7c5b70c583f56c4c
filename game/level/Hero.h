#pragma once

#include "game/level/PlayerObject.h"

struct InputFrame;

// The player's racer, driven once per frame by the input state: holds the rope while the rope key is down,
// sets its length, pushes along its motion on a swipe, grabs stars and scores them. Main thread only.
class Hero : public PlayerObject {
public:
    // The hero of `scene` (borrowed) in `layer`; autoreleased; null when the scene has no "head" body.
    static Hero* create(const engine::RubeScene* scene, LevelWorld* layer);

    // Takes the "head" items, the auto-rope setting and the current skin.
    bool init(const engine::RubeScene* scene, LevelWorld* layer) override;
    // One frame of control; called by the game layer after the world step.
    virtual void update(float dt);
    // Back to the start position off the rope; a carried star is lost and a new one is offered.
    virtual void reset();

    void onBeginContact(b2Fixture* fixture) override;
    void setMagnetEnabled() override;
    void setFunnelEnabled() override;
    void setCatapultEnabled() override;
    void createVRope() override;
    void stopAnimation() override;

    // Clears the input state.
    void stop();
    // Copies the input state into `frame`; true.
    bool getFrame(InputFrame& frame) const;

    // Whether the rope settles towards 1.3 m by itself (the player's setting; tools and tests may set it).
    bool isAutoRope() const { return _autoRope; }
    void setAutoRope(bool autoRope) { _autoRope = autoRope; }
    const b2Vec2& getStartPosition() const { return _startPosition; }

protected:
    Hero() = default;

    // Shared by the hero's kinds: the catapult, the rope shot and the camera at the start of holding.
    // Returns false when this frame's update ends there.
    bool holdRope(const InputFrame& frame, b2Vec2 catapultForce, bool boostedCatapult);
    // A push along the motion: the force applied (and notified) for the swipe in `frame`.
    b2Vec2 pushForce(const InputFrame& frame) const;
    void applyPush(const b2Vec2& force);
    // Sets the rope's new maximum length, rebuilds its drawing and notifies.
    void changeRopeLength(float length);
    // Off the rope: the camera, the release, the portal and the funnel; `portalSound` plays the portal's
    // sound on entry.
    void letGo(float dt, bool portalSound = true);
    // The scoring and target highlight steps at the start of a frame.
    void scoreAndHighlight();
    // Clears the push bit and the push vector of the input state.
    void consumePush();
    // Sends "star_grabbed" etc. when `fixture` is an active hero-side star.
    void grabStar(b2Fixture* fixture);

    b2Vec2 _startPosition{0.0f, 0.0f};
    bool _autoRope = true;
};
