#pragma once

#include <box2d/b2_collision.h>
#include <box2d/b2_math.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

class GameLayer;
class Target;

// Plays the hero through the input state the way a person would: holds the rope, pumps the swing with
// swipes along the motion, lets go to fly to the next anchor, fetches the star on offer and carries it into
// the finish ring (through a portal or by swinging in). It looks at the level as a player sees it: anchors,
// stars, portals, the ring and walls; it never touches the world. With a person's limits (reaction delay, timing
// and aim noise, only what is on screen) it is the yardstick of level design. Main thread only (it reads the world under
// the level world's lock).
class Autopilot {
public:
    // A person's limits. The full autopilot has none: it acts in the frame it decides and knows the whole
    // level.
    struct Limits {
        bool human = false;
        // Seconds from seeing something to acting on it (a rope to catch, a star on offer). The release of a
        // swing is anticipated, as a person times it by its rhythm: only the noise below spoils it.
        float reaction = 0.25f;
        // Every press and release lands up to this many seconds early or late (uniform).
        float timingNoise = 0.1f;
        // A push's direction is off by up to this many radians (uniform).
        float aimNoise = 0.35f;  // 20 degrees
        // At most one swipe this often, seconds.
        float swipeEvery = 0.25f;
        // Pumping stops at this speed, m/s.
        float topSpeed = 6.5f;
        // Only anchors that have been inside the view (below the HUD) are known.
        bool onScreenOnly = true;
        unsigned seed = 1;
    };
    // The limits of a person who knows the game's controls (the yardstick of level design).
    static Limits human(unsigned seed);
    // The limits of a person in their first matches: slower to react, presses and releases further off
    // the beat, pushes further off their line; like every human it knows only the anchors it has seen on
    // screen.
    static Limits newcomer(unsigned seed);

    // Plays the hero of `layer` (borrowed; must outlive the autopilot).
    explicit Autopilot(GameLayer* layer);
    Autopilot(GameLayer* layer, const Limits& limits);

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

    // Free-flight look-ahead steps (of 1/60 s).
    static constexpr int kFlightSteps = 90;
    // A free flight's path from one start, shared by every look-ahead of a frame (the releases towards each
    // aim and the flight to the next anchor start alike): its points, and per step whether a wall is in the
    // way, worked out on first use. The walls near the path are gathered once, so a step that no wall comes
    // near needs no ray cast.
    struct Path {
        b2Vec2 start;
        b2Vec2 velocity;
        b2Vec2 points[kFlightSteps + 1];
        b2Vec2 velocities[kFlightSteps + 1];
        signed char blocked[kFlightSteps];  // -1 not yet known
        b2AABB bounds;                      // of the points
        std::vector<b2AABB> walls;          // broad-phase boxes of the walls near the path
    };
    // The path from (p, v) in this frame (computed on first use).
    Path& pathFrom(const b2Vec2& p, const b2Vec2& v) const;
    // Whether a wall stands between the path's point `step` and the next one.
    bool blockedAt(Path& path, int step) const;

    void replan();
    std::vector<Aim> currentAims() const;
    // The cost of finishing from each target: 0 for anchors whose swing or drop reaches an aim.
    void computeCosts(const std::vector<Aim>& aims);
    int indexOf(const Target* target) const;
    float costOf(const Target* target) const;
    // Whether a free flight from (p, v) passes an aim (within its radius) before hitting a wall.
    bool flightReaches(const b2Vec2& p, const b2Vec2& v, const Aim& aim) const;
    // The first target of lower cost than `from` that a free flight from (p, v) gets in reach of (null if
    // none).
    const Target* flightTarget(const b2Vec2& p, const b2Vec2& v, const Target* from) const;
    bool wallBetween(const b2Vec2& a, const b2Vec2& b) const;
    void swipe(const b2Vec2& direction);
    bool onRope(float dt);
    bool offRope(float dt);
    // Whether a point of the level is in the view, below the HUD.
    bool onScreen(const b2Vec2& point) const;
    bool known(const Target* target) const;
    // Where the hero is `seconds` from now if it keeps swinging on its rope.
    void predictSwing(float seconds, b2Vec2& p, b2Vec2& v) const;
    // Human limits: queues a press or release (or a swipe) to land after `delay` with timing noise, and
    // applies what is due.
    void schedule(float delay, bool rope, bool hold, const b2Vec2& direction);
    void applyDue();
    float noise(float spread);

    // A queued action of the human player model.
    struct Action {
        float at;
        bool rope;  // a press or release of the rope; else a swipe
        bool hold;
        b2Vec2 direction;
    };

    GameLayer* _layer;
    Limits _limits;
    std::mt19937 _random;
    std::deque<Action> _actions;
    float _now = 0.0f;
    bool _held = false;         // the rope key as last decided
    bool _ropePending = false;  // a press or release is on its way
    float _sinceReplan = 0.0f;
    std::vector<bool> _seen;  // per target: whether it has been on screen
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
    // This frame's flight paths (reused from frame to frame to spare allocations).
    mutable std::vector<Path> _paths;
    mutable size_t _pathCount = 0;
    // Where the cheaper anchors near a flight path are (a buffer of flightTarget's).
    mutable std::vector<b2Vec2> _nearAnchors;
};
