#pragma once

#include "engine/scene/Node.h"

namespace engine {

// A full-screen container: as large as the visible area, positioned by its bottom-left corner, scaled and
// rotated about its centre. Main thread only.
class Layer : public Node {
public:
    // A layer of the director's visible size; autoreleased.
    static Layer* create();

protected:
    Layer();
};

}  // namespace engine
