#pragma once

#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/scene/SceneHost.h"

namespace engine {

class Action;
class Node;

// Runs the actions of every node: per target, a list of actions in the order they were started; each frame
// steps them all (the scheduler calls `update` last in its frame) and drops the finished ones. Retains each
// action while it runs; does not retain targets (a node stops its actions when it dies). Main thread only.
class ActionManager final : public NodeActions {
public:
    ActionManager();
    ~ActionManager();
    ActionManager(const ActionManager&) = delete;
    ActionManager& operator=(const ActionManager&) = delete;

    // Starts `action` on `target` now; while `paused`, it is not stepped.
    void addAction(Action* action, Node* target, bool paused) override;
    void removeAction(Action* action) override;
    void removeActionByTag(int tag, const Node* target) override;
    void removeAllActionsByTag(int tag, const Node* target);
    void removeAllActionsFromTarget(const Node* target) override;
    void removeAllActions();
    // The first action of `target` with `tag`; borrowed, null when none.
    Action* getActionByTag(int tag, const Node* target) const override;
    size_t getNumberOfRunningActionsInTarget(const Node* target) const override;
    void pauseTarget(const Node* target) override;
    void resumeTarget(const Node* target) override;

    // Steps every action of every unpaused target by `dt`.
    void update(float dt);

private:
    struct Element {
        Node* target;
        std::vector<Action*> actions;  // null slots are actions removed during a step
        bool paused;
        bool dead = false;
    };
    Element* find(const Node* target) const;
    void removeSlot(Element& element, size_t index, bool stopIt);
    void dropElement(const Node* target);
    void compact();

    std::vector<std::unique_ptr<Element>> _elements;
    std::unordered_map<const Node*, Element*> _byTarget;
    bool _updating = false;
    bool _needsCompaction = false;
};

}  // namespace engine
