#pragma once

#include <vector>

#include "engine/action/Action.h"

namespace engine {

// Runs its actions together from the same start; lasts as long as the longest.
class Spawn : public ActionInterval {
public:
    // A spawn of `actions` (retained; null entries are left out); autoreleased.
    static Spawn* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... Actions>
    static Spawn* create(FiniteTimeAction* first, Actions*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Spawn() override;

    Spawn* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    Spawn(std::vector<FiniteTimeAction*> actions, float duration);

    std::vector<FiniteTimeAction*> _actions;
    std::vector<bool> _finished;
};

}  // namespace engine
