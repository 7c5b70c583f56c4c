/*
 * Creates plain level objects: a failed init drops the only reference, while success hands it to
 * the autorelease pool.
 */
#include "game/level/RUBEObject.h"

RUBEObject* RUBEObject::create(LevelWorld* layer) {
    auto* object = new RUBEObject();
    if (!object->init(layer)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

bool RUBEObject::init(LevelWorld* layer) {
    _layer = layer;
    return true;
}
