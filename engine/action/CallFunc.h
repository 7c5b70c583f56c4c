#pragma once

#include <functional>

#include "engine/action/Action.h"

namespace engine {

// Calls a function once, when reached (at once on its own, or at its place in a sequence).
class CallFunc : public ActionInstant {
public:
    // Autoreleased.
    static CallFunc* create(std::function<void()> function);
    CallFunc* clone() const override;
    void update(float t) override;

private:
    explicit CallFunc(std::function<void()> function) : _function(std::move(function)) {}
    std::function<void()> _function;
};

// Calls a function with the action's target (borrowed) once, when reached.
class CallFuncN : public ActionInstant {
public:
    // Autoreleased.
    static CallFuncN* create(std::function<void(Node*)> function);
    CallFuncN* clone() const override;
    void update(float t) override;

private:
    explicit CallFuncN(std::function<void(Node*)> function) : _function(std::move(function)) {}
    std::function<void(Node*)> _function;
};

}  // namespace engine
