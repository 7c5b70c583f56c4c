/*
 * Creates an autoreleased object in two steps, so that a failed init can be reported as null.
 */
#include "game/level/RUBEObject.h"

RUBEObject* RUBEObject::create(GameLayer* layer) {
    auto* object = new RUBEObject();
    if (!object->init(layer)) {
        object->release();
        return nullptr;
    }
    object->autorelease();
    return object;
}

bool RUBEObject::init(GameLayer* layer) {
    _layer = layer;
    return true;
}
