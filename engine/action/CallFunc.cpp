/*
 * Instant actions that invoke a stored function from `update`, with or without the target as its
 * argument; an empty function is skipped.
 */
#include "engine/action/CallFunc.h"

namespace engine {

CallFunc* CallFunc::create(std::function<void()> function) {
    auto* action = new CallFunc(std::move(function));
    action->autorelease();
    return action;
}

// The clone gets its own copy of the function object, so captured values are copied while captured
// pointers stay shared.
CallFunc* CallFunc::clone() const {
    return create(_function);
}

void CallFunc::update(float) {
    if (_function) _function();
}

CallFuncN* CallFuncN::create(std::function<void(Node*)> function) {
    auto* action = new CallFuncN(std::move(function));
    action->autorelease();
    return action;
}

CallFuncN* CallFuncN::clone() const {
    return create(_function);
}

void CallFuncN::update(float) {
    if (_function) _function(_target);
}

}  // namespace engine
