#pragma once

#include "engine/scene/Renderer.h"

namespace engine {

// A renderer that draws nothing: the default of the director, used headless and in tests.
class NullRenderer : public Renderer {
public:
    void beginFrame() override {}
    void endFrame() override {}
};

}  // namespace engine
