#pragma once

#include <box2d/b2_math.h>

#include <string>
#include <vector>

class GameLayer;
class Target;

// Plays the hero through the input state the way a person would: holds the rope, pumps the swing with
// swipes along the motion, lets go to fly to the next anchor, fetches the star on offer and carries it into
// the finish ring (through a portal or by swinging in). It looks at the level as a player sees it: anchors,
// stars, portals, the ring and walls; it never touches the world. Main thread only (it reads the world under
// the stamp worker's world lock).
class Autopilot {
public:
    // Plays the hero of `layer` (borrowed; must outlive the autopilot).
    explicit Autopilot(GameLayer* layer);

    // Sets this frame's input; call once per frame before the frame runs.
    void update(float dt);

    // What it is doing, for logs ("to star_1_A via target_3", ...).
    const std::string& describe() const { return _status; }

private:
    // A place the hero has to pass through, and how close counts.
    struct Aim {
        b2Vec2 point;
        float radius;
        bool scores;  // passing it scores the carried star (the portal or the ring)
    };

    void replan();
    std::vector<Aim> currentAims() const;
    // The cost of finishing from each target: 0 for anchors whose swing or drop reaches an aim.
    void computeCosts(const std::vector<Aim>& aims);
    int indexOf(const Target* target) const;
    float costOf(const Target* target) const;
    // Whether a free flight from (p, v) passes an aim (within its radius) before hitting a wall.
    bool flightReaches(b2Vec2 p, b2Vec2 v, const Aim& aim) const;
    // The first target of lower cost than `from` that a free flight from (p, v) gets in reach of (null if
    // none).
    const Target* flightTarget(b2Vec2 p, b2Vec2 v, const Target* from) const;
    bool wallBetween(const b2Vec2& a, const b2Vec2& b) const;
    void swipe(const b2Vec2& direction);
    bool onRope(float dt);
    bool offRope(float dt);

    GameLayer* _layer;
    std::vector<float> _cost;
    // Per target: whether its cost is that of dropping from it into an aim below.
    std::vector<bool> _dropsIn;
    std::vector<Aim> _aims;
    bool _carrying = false;
    const void* _star = nullptr;
    float _sinceSwipe = 0.0f;
    float _onTarget = 0.0f;  // seconds on the current anchor
    const Target* _anchor = nullptr;
    // After letting go: the anchor to catch next (or none), the aim being flown at.
    const Target* _catch = nullptr;
    bool _diving = false;
    Aim _dive{};
    float _diveTime = 0.0f;
    bool _pressNext = false;
    std::string _status;
};
