/*
 * Steps the running actions of each node once per frame, in the order they were added, and
 * releases those that finish. Actions are grouped into one element per target, owned by a list and
 * found through a map. Callbacks may add or remove actions in the middle of a pass, so during it
 * removal only empties slots or marks elements dead. The list is cleaned up once the pass is over.
 */
#include "engine/action/ActionManager.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/scene/Node.h"

namespace engine {

ActionManager::ActionManager() = default;

ActionManager::~ActionManager() {
    removeAllActions();
}

ActionManager::Element* ActionManager::find(const Node* target) const {
    auto it = _byTarget.find(target);
    return it == _byTarget.end() ? nullptr : it->second;
}

// Retains the action but not the target, so a node's actions must be removed before the node dies.
// `paused` counts only when this is the node's first action; an existing element keeps its own
// state.
void ActionManager::addAction(Action* action, Node* target, bool paused) {
    if (!action || !target) return;
    Element* element = find(target);
    if (!element) {
        _elements.push_back(std::make_unique<Element>(Element{target, {}, paused}));
        element = _elements.back().get();
        _byTarget[target] = element;
    }
    action->retain();
    element->actions.push_back(action);
    action->startWithTarget(target);
}

// During a pass the slot is set to null, so the indexes `update` is using stay valid. Otherwise
// the slot is erased, and losing the last action destroys the element, so callers must not touch
// it afterwards.
void ActionManager::removeSlot(Element& element, size_t index, bool stopIt) {
    Action* action = element.actions[index];
    // A removed action forgets its target at once, so one removed in the middle of its own step goes no
    // further.
    if (stopIt) action->stop();
    if (_updating) {
        element.actions[index] = nullptr;
        _needsCompaction = true;
    } else {
        element.actions.erase(element.actions.begin() + static_cast<std::ptrdiff_t>(index));
        if (element.actions.empty()) dropElement(element.target);
    }
    action->release();
}

void ActionManager::dropElement(const Node* target) {
    auto it = _byTarget.find(target);
    if (it == _byTarget.end()) return;
    Element* element = it->second;
    _byTarget.erase(it);
    element->dead = true;
    // The element is unmapped and its list moved out before any `stop` runs. A `stop` that adds an
    // action to the same node therefore gets a fresh element and does not disturb this loop.
    std::vector<Action*> actions;
    actions.swap(element->actions);
    for (Action* action : actions) {
        if (!action) continue;
        action->stop();
        action->release();
    }
    _needsCompaction = true;
    if (!_updating) compact();
}

void ActionManager::removeAction(Action* action) {
    // An action without a target is not running, so there is nothing to remove.
    if (!action || !action->getTarget()) return;
    Element* element = find(action->getTarget());
    if (!element) return;
    auto& actions = element->actions;
    auto it = std::find(actions.begin(), actions.end(), action);
    if (it != actions.end()) removeSlot(*element, static_cast<size_t>(it - actions.begin()), true);
}

// Removes only the first match, which is the one added earliest.
void ActionManager::removeActionByTag(int tag, const Node* target) {
    Element* element = find(target);
    if (!element) return;
    for (size_t i = 0; i < element->actions.size(); ++i) {
        Action* action = element->actions[i];
        if (action && action->getTag() == tag) {
            removeSlot(*element, i, true);
            return;
        }
    }
}

void ActionManager::removeAllActionsByTag(int tag, const Node* target) {
    Element* element = find(target);
    if (!element) return;
    // Going backwards, an erased slot shifts only entries that were already visited.
    for (size_t i = element->actions.size(); i-- > 0;) {
        Action* action = element->actions[i];
        if (action && action->getTag() == tag) {
            removeSlot(*element, i, true);
            // Outside a pass, removing the last action frees the element, so it is looked up again
            // before the loop reads it.
            if (!find(target)) return;
        }
    }
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    dropElement(target);
}

void ActionManager::removeAllActions() {
    while (!_byTarget.empty()) dropElement(_byTarget.begin()->first);
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    Element* element = find(target);
    if (!element) return nullptr;
    for (Action* action : element->actions) {
        if (action && action->getTag() == tag) return action;
    }
    return nullptr;
}

size_t ActionManager::getNumberOfRunningActionsInTarget(const Node* target) const {
    Element* element = find(target);
    if (!element) return 0;
    // Slots emptied during the current pass are still in the list and must not be counted.
    return static_cast<size_t>(std::count_if(element->actions.begin(), element->actions.end(),
                                             [](const Action* a) { return a != nullptr; }));
}

void ActionManager::pauseTarget(const Node* target) {
    if (Element* element = find(target)) element->paused = true;
}

void ActionManager::resumeTarget(const Node* target) {
    if (Element* element = find(target)) element->paused = false;
}

void ActionManager::update(float dt) {
    _updating = true;
    // Targets and actions added during this pass wait for the next frame.
    size_t elementCount = _elements.size();
    for (size_t i = 0; i < elementCount; ++i) {
        // Elements are allocated separately, so this pointer stays valid when an added target
        // makes the list grow, and compaction waits until the pass ends.
        Element* element = _elements[i].get();
        if (element->dead || element->paused) continue;
        Node* target = element->target;
        // A step may remove the node from its parent; this reference keeps it alive until its
        // actions have been stepped.
        target->retain();
        size_t actionCount = element->actions.size();
        for (size_t j = 0; j < actionCount && !element->dead; ++j) {
            Action* action = element->actions[j];
            if (!action) continue;
            // Keeps the action alive if its own step removes it, since `isDone` is still to be
            // asked.
            action->retain();
            action->step(dt);
            // The step may have removed this action or the whole element. `dead` is tested first
            // because a dropped element has an empty list, where index j would be out of range.
            if (!element->dead && element->actions[j] == action && action->isDone()) {
                action->stop();
                // Tested again because `stop` can remove things too; false is passed since the
                // action has already been stopped.
                if (!element->dead && element->actions[j] == action) removeSlot(*element, j, false);
            }
            action->release();
        }
        target->release();
    }
    // Cleared before compacting, so removals from here on take effect at once.
    _updating = false;
    compact();
}

// Squeezes out the empty slots, so [A, null, B] becomes [A, B], then retires elements left with no
// actions and erases all dead ones.
void ActionManager::compact() {
    if (!_needsCompaction) return;
    _needsCompaction = false;
    for (auto& element : _elements) {
        auto& actions = element->actions;
        actions.erase(std::remove(actions.begin(), actions.end(), nullptr), actions.end());
        // Dead elements were unmapped when dropped, and their node may have a new element since;
        // erasing by target again would lose that one.
        if (actions.empty() && !element->dead) {
            _byTarget.erase(element->target);
            element->dead = true;
        }
    }
    _elements.erase(
        std::remove_if(_elements.begin(), _elements.end(), [](const auto& element) { return element->dead; }),
        _elements.end());
}

}  // namespace engine
