/*
 * Builds a scene whose size is taken once, at construction, from the host; without a host it is
 * empty.
 */
#include "engine/scene/Scene.h"

#include "engine/scene/SceneHost.h"

namespace engine {

Scene* Scene::create() {
    Scene* scene = new Scene();
    scene->autorelease();
    return scene;
}

Scene::Scene() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(SceneHost::visibleSize());
}

}  // namespace engine
