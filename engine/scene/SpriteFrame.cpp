/*
 * Pairs a retained texture with a pixel rectangle. The size in points is worked out on each
 * request, so a changed rectangle or scale factor shows at the next call.
 */
#include "engine/scene/SpriteFrame.h"

#include "engine/scene/SceneHost.h"
#include "engine/scene/Texture2D.h"

namespace engine {

// Uses the texture unchecked; create turns null away first.
SpriteFrame::SpriteFrame(Texture2D* texture, const Rect& rect) : _texture(texture), _rectInPixels(rect) {
    _texture->retain();
}

SpriteFrame::~SpriteFrame() {
    _texture->release();
}

SpriteFrame* SpriteFrame::create(Texture2D* texture, const Rect& rectInPixels) {
    if (!texture) return nullptr;
    auto* frame = new SpriteFrame(texture, rectInPixels);
    frame->autorelease();
    return frame;
}

Rect SpriteFrame::getRect() const {
    float scale = SceneHost::contentScaleFactor();
    if (scale <= 0.0f) scale = 1.0f;
    return {_rectInPixels.origin / scale, _rectInPixels.size * (1.0f / scale)};
}

}  // namespace engine
