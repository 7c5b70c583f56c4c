#pragma once

#include "engine/base/Ref.h"

class LevelWorld;

// The base of every object built from named items of a loaded level scene: stars, targets and racers.
// Reference-counted; main thread only.
class RUBEObject : public engine::Ref {
public:
    // A new object of `layer` (borrowed), autoreleased; null if init fails.
    static RUBEObject* create(LevelWorld* layer);
    ~RUBEObject() override = default;

    // Stores the layer; succeeds.
    virtual bool init(LevelWorld* layer);

    // The layer the object belongs to (borrowed).
    LevelWorld* getLayer() const { return _layer; }

protected:
    RUBEObject() = default;

    LevelWorld* _layer = nullptr;
};
