#pragma once

#include <box2d/b2_math.h>

#include <string>

class GameLayer;
class Input;

// What the level world tells the match it is played in (a `MatchSession` of match/): the world's steps and
// the hero's events, as they happen, so the match records them without a trip through the notifications.
// The level world holds it borrowed (see `GameLayer::create`); without one a level still plays, with no
// input and nothing recorded. Main thread only, like the level world.
class LevelEvents {
public:
    virtual ~LevelEvents() = default;

    // The input state the hero reads once per frame (owned by the match).
    virtual Input& getInput() = 0;
    // Whether the match is running: the racers' contacts count only then.
    virtual bool isRunning() const = 0;
    // Whether the match is one already played, watched again: the hero is then moved by its recorded run.
    virtual bool isReplay() const { return false; }

    // The level world that reports here (borrowed), from its init; it replaces any earlier one, which then
    // reports nothing more. Detached by its destructor.
    virtual void levelAttached(GameLayer* layer) = 0;
    virtual void levelDetached(GameLayer* layer) = 0;
    // The level world has loaded its racers (they are its own; borrowed until worldCleared()).
    virtual void worldLoaded() = 0;
    // The level world drops its racers (a reload, a clear, its end).
    virtual void worldCleared() = 0;
    // The world has been stepped by `dt` seconds, under the world lock, before the racers act on it.
    virtual void worldStepped(float dt) = 0;
    // The step is over and the world lock let go.
    virtual void stepEnded() = 0;

    // The hero's rope from `origin` (the hero) to the anchor at `anchor`; the rope let go.
    virtual void ropeShot(const b2Vec2& origin, const b2Vec2& anchor) = 0;
    virtual void ropeReleased() = 0;
    // A push of `force`; the rope's new maximum length, metres.
    virtual void pushed(const b2Vec2& force) = 0;
    virtual void ropeLengthChanged(float length) = 0;
    // The star `id` offered to the hero; grabbed by it.
    virtual void starOffered(const std::string& id) = 0;
    virtual void starGrabbed(const std::string& id) = 0;
    // The hero was put back at its start.
    virtual void heroReset() = 0;
};
