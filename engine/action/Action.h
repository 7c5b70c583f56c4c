#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Something that changes a node over time. An action is started on one target at a time by the action
// manager (`Node::runAction`), stepped once per frame and removed when done. Main thread only.
class Action : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    // A fresh copy with the same parameters, not started; autoreleased.
    virtual Action* clone() const = 0;
    // Begins on `target` (borrowed; the action manager keeps the target alive while stepping).
    virtual void startWithTarget(Node* target);
    // Ends the action early or after it is done; the target is forgotten.
    virtual void stop();
    // Advances by `dt` seconds of frame time.
    virtual void step(float dt) = 0;
    // Applies the state at progress `t` in [0, 1].
    virtual void update(float t);
    virtual bool isDone() const;

    Node* getTarget() const { return _target; }
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }

protected:
    Action() = default;
    Node* _target = nullptr;

private:
    int _tag = kInvalidTag;
};

// An action with a known duration in seconds; the building block of sequences, spawns and repeats.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    FiniteTimeAction* clone() const override = 0;

protected:
    explicit FiniteTimeAction(float duration) : _duration(duration) {}
    float _duration;
};

// An action spread over its duration: each step moves the progress by dt / duration.
class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override;
    float getElapsed() const { return _elapsed; }
    ActionInterval* clone() const override = 0;

protected:
    explicit ActionInterval(float duration);
    float _elapsed = 0.0f;
};

// An action that happens at once, on its first step.
class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    void step(float dt) override;
    bool isDone() const override { return _done; }
    ActionInstant* clone() const override = 0;

protected:
    ActionInstant() : FiniteTimeAction(0.0f) {}

private:
    bool _done = false;
};

}  // namespace engine
