#pragma once

#include "engine/scene/Node.h"

namespace engine {

// The root of a displayed tree: as large as the visible area, positioned by its bottom-left corner.
// The director runs one scene at a time. Main thread only.
class Scene : public Node {
public:
    // A scene of the director's visible size; autoreleased.
    static Scene* create();

protected:
    Scene();
};

}  // namespace engine
