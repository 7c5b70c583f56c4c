#pragma once

#include "engine/action/Action.h"

namespace engine {

// Runs an action a number of times in a row; lasts that many times its duration.
class Repeat : public ActionInterval {
public:
    // Repeats `action` (retained) `times` times; autoreleased.
    static Repeat* create(FiniteTimeAction* action, unsigned times);
    ~Repeat() override;

    Repeat* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    bool isDone() const override;

private:
    Repeat(FiniteTimeAction* action, unsigned times);

    FiniteTimeAction* _inner;
    unsigned _times;
    unsigned _completed = 0;
};

// Runs an interval action again and again until stopped; never done. Time left over when one run ends
// carries into the next.
class RepeatForever : public ActionInterval {
public:
    // Repeats `action` (retained); autoreleased.
    static RepeatForever* create(ActionInterval* action);
    ~RepeatForever() override;

    RepeatForever* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

private:
    explicit RepeatForever(ActionInterval* action);

    ActionInterval* _inner;
};

}  // namespace engine
