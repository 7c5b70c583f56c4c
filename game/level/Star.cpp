/*
 * Ties a named fixture to the image of the same name and keeps the star's active state in that
 * image's sprite tag, not in a field. The fixture is required, but the image is optional: without
 * it setActive does nothing and isActive returns false. Both look the image up by id on every
 * call, so the star holds no pointer to it.
 */
#include "game/level/Star.h"

#include "engine/physics/RubeScene.h"
#include "engine/scene/Sprite.h"
#include "game/level/LevelWorld.h"
#include "game/level/RUBEImageInfo.h"

Star* Star::create(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name) {
    auto* star = new Star();
    if (!star->init(scene, layer, name)) {
        star->release();
        return nullptr;
    }
    star->autorelease();
    return star;
}

bool Star::init(const engine::RubeScene* scene, LevelWorld* layer, const std::string& name) {
    RUBEObject::init(layer);
    _fixture = scene ? scene->findFixture(name) : nullptr;
    if (!_fixture) return false;
    _id = name;
    // "_A" is tested first, so a name holding both marks counts as HeroSide.
    if (name.find("_A") != std::string::npos) {
        _type = HeroSide;
    } else if (name.find("_B") != std::string::npos) {
        _type = EnemySide;
    } else {
        _type = Neither;
    }
    if (RUBEImageInfo* info = layer ? layer->getInfoByName(name) : nullptr) {
        info->sprite->setVisible(false);
        info->sprite->setTag(0);
        info->sprite->setOpacity(255);
    }
    return true;
}

void Star::setActive(bool active) {
    RUBEImageInfo* info = _layer ? _layer->getInfoByName(_id) : nullptr;
    if (!info) return;
    // Only a star that can still be collected is drawn: a grabbed or replaced one goes at once.
    info->sprite->setVisible(active);
    info->sprite->setTag(active ? 1 : 0);
}

bool Star::isActive() const {
    RUBEImageInfo* info = _layer ? _layer->getInfoByName(_id) : nullptr;
    return info && info->sprite->getTag() == 1;
}
