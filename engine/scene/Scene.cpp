/*
 * Builds an autoreleased root node whose size is read from the director once, at construction.
 */
#include "engine/scene/Scene.h"

#include "engine/app/Director.h"

namespace engine {

Scene* Scene::create() {
    Scene* scene = new Scene();
    scene->autorelease();
    return scene;
}

Scene::Scene() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(Director::getInstance()->getVisibleSize());
}

}  // namespace engine
