/*
 * Reaches the host through one installed maker, called again on each lookup; while no maker is
 * set, the static measures fall back to an empty size and 1.
 */
#include "engine/scene/SceneHost.h"

namespace engine {

namespace {
SceneHost* (*hostMaker)() = nullptr;
}

SceneHost* SceneHost::get() {
    return hostMaker ? hostMaker() : nullptr;
}

Size SceneHost::visibleSize() {
    const SceneHost* host = get();
    return host ? host->getVisibleSize() : Size();
}

float SceneHost::contentScaleFactor() {
    const SceneHost* host = get();
    return host ? host->getContentScaleFactor() : 1.0f;
}

void SceneHost::setMaker(SceneHost* (*maker)()) {
    hostMaker = maker;
}

}  // namespace engine
