/*
 * Resolves a rope anchor's name to a body of the loaded scene. A null scene or an unknown name
 * fails init, and create then releases the object and returns null.
 */
#include "game/level/Target.h"

#include "engine/physics/RubeScene.h"

Target* Target::create(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name) {
    auto* target = new Target();
    if (!target->init(scene, layer, name)) {
        target->release();
        return nullptr;
    }
    target->autorelease();
    return target;
}

bool Target::init(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name) {
    RUBEObject::init(layer);
    _body = scene ? scene->findBody(name) : nullptr;
    if (!_body) return false;
    _id = name;
    return true;
}
