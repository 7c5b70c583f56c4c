#pragma once

#include <vector>

#include "engine/action/Action.h"

namespace engine {

// Runs its actions one after another; lasts the sum of their durations. A step that jumps past several of
// them finishes each in order (instant actions included), so no step is skipped.
class Sequence : public ActionInterval {
public:
    // A sequence of `actions` (retained; null entries are left out); autoreleased.
    static Sequence* create(const std::vector<FiniteTimeAction*>& actions);
    template <typename... Actions>
    static Sequence* create(FiniteTimeAction* first, Actions*... rest) {
        return create(std::vector<FiniteTimeAction*>{first, rest...});
    }
    ~Sequence() override;

    Sequence* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    explicit Sequence(std::vector<FiniteTimeAction*> actions, float duration);

    std::vector<FiniteTimeAction*> _actions;
    std::vector<float> _ends;  // end time of each action from the start of the sequence
    size_t _next = 0;          // the first action not finished
    bool _nextStarted = false;
};

}  // namespace engine
