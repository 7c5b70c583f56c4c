/*
 * Sizes a new node to the host's visible area, once, at construction, with its anchor centred.
 */
#include "engine/scene/Layer.h"

#include "engine/scene/SceneHost.h"

namespace engine {

Layer* Layer::create() {
    Layer* layer = new Layer();
    layer->autorelease();
    return layer;
}

Layer::Layer() {
    setIgnoreAnchorPointForPosition(true);
    setAnchorPoint({0.5f, 0.5f});
    setContentSize(SceneHost::visibleSize());
}

}  // namespace engine
