#pragma once

#include "engine/base/Ref.h"

namespace engine {

class Node;

// Base of the listeners the event dispatcher calls. A listener is registered once, either with a node
// (scene-graph priority: the top-most drawn node first; only while the node runs) or with a fixed priority
// (lower first; negative ones before all scene-graph listeners, positive ones after). Main thread only.
class EventListener : public Ref {
public:
    enum class Type { TouchOneByOne, TouchAllAtOnce, Keyboard, Mouse };

    Type getType() const { return _type; }
    // A disabled listener is skipped.
    void setEnabled(bool enabled) { _enabled = enabled; }
    bool isEnabled() const { return _enabled; }
    // The node of a scene-graph listener (borrowed); null for fixed priority.
    Node* getAssociatedNode() const { return _node; }
    int getFixedPriority() const { return _fixedPriority; }
    bool isRegistered() const { return _registered; }

protected:
    explicit EventListener(Type type) : _type(type) {}

private:
    friend class EventDispatcher;
    Type _type;
    bool _enabled = true;
    bool _registered = false;
    Node* _node = nullptr;
    int _fixedPriority = 0;
    unsigned long long _order = 0;
};

}  // namespace engine
