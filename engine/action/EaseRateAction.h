#pragma once

#include "engine/action/Action.h"

namespace engine {

// Runs an interval action with its progress reshaped by a curve of a given rate; same duration.
class EaseRateAction : public ActionInterval {
public:
    ~EaseRateAction() override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;
    float getRate() const { return _rate; }
    // The inner action (borrowed).
    ActionInterval* getInnerAction() const { return _inner; }

protected:
    // Takes a reference to `action`.
    EaseRateAction(ActionInterval* action, float rate);
    // The reshaped progress for `t` in [0, 1]; 0 and 1 map to themselves.
    virtual float ease(float t) const = 0;

    ActionInterval* _inner;
    float _rate;
};

// Starts slowly: t^rate.
class EaseIn : public EaseRateAction {
public:
    // Autoreleased; null when `action` is null.
    static EaseIn* create(ActionInterval* action, float rate);
    EaseIn* clone() const override;

private:
    using EaseRateAction::EaseRateAction;
    float ease(float t) const override;
};

// Ends slowly: t^(1/rate).
class EaseOut : public EaseRateAction {
public:
    // Autoreleased; null when `action` is null.
    static EaseOut* create(ActionInterval* action, float rate);
    EaseOut* clone() const override;

private:
    using EaseRateAction::EaseRateAction;
    float ease(float t) const override;
};

// Starts and ends slowly: the first half (2t)^rate / 2, the second half its mirror.
class EaseInOut : public EaseRateAction {
public:
    // Autoreleased; null when `action` is null.
    static EaseInOut* create(ActionInterval* action, float rate);
    EaseInOut* clone() const override;

private:
    using EaseRateAction::EaseRateAction;
    float ease(float t) const override;
};

}  // namespace engine
