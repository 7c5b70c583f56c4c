/*
 * Draws a container's background: a solid colour first, then an atlas frame over it, both across
 * the whole content size. The setters only store state, which draw reads afresh on each call. The
 * panel holds one reference to its frame, given up when the image is removed or the panel is
 * destroyed.
 */
#include "engine/ui/Panel.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ImageView.h"

namespace engine::ui {

Panel::~Panel() {
    if (_image) _image->release();
}

Panel* Panel::create() {
    auto* panel = new Panel();
    panel->autorelease();
    return panel;
}

void Panel::setBackgroundColor(const Color3B& color, uint8_t opacity) {
    _backgroundColor = color;
    _colorOpacity = opacity;
}

void Panel::setBackgroundImage(const std::string& frameName) {
    if (frameName.empty()) {
        if (_image) _image->release();
        // Cleared so that the destructor does not release the frame a second time.
        _image = nullptr;
        return;
    }
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("panel: no sprite frame named %s", frameName.c_str());
        // The previous picture stays in place when the name is unknown.
        return;
    }
    assignRetained(_image, frame);
}

void Panel::setBackgroundImageCapInsets(float left, float top, float right, float bottom) {
    // Stored in the order left, top, right, bottom, with negative values raised to 0.
    _insets[0] = std::max(0.0f, left);
    _insets[1] = std::max(0.0f, top);
    _insets[2] = std::max(0.0f, right);
    _insets[3] = std::max(0.0f, bottom);
}

void Panel::draw(Renderer& renderer, const AffineTransform& transform) {
    uint8_t opacity = getDisplayedOpacity();
    if (opacity == 0) return;
    const Size& size = getContentSize();
    const Color3B& tint = getDisplayedColor();
    if (_colorOpacity > 0) {
        // Each channel is scaled by the displayed tint in int arithmetic and rounded down: 200
        // under a tint of 128 gives 100. The colour's own opacity combines with the panel's in the
        // same way; the image below uses the panel's opacity alone.
        Color4B color(static_cast<uint8_t>(_backgroundColor.r * tint.r / 255),
                      static_cast<uint8_t>(_backgroundColor.g * tint.g / 255),
                      static_cast<uint8_t>(_backgroundColor.b * tint.b / 255),
                      static_cast<uint8_t>(_colorOpacity * opacity / 255));
        renderer.drawSolidRect(this, transform, Rect(Vec2{}, size), color, getProgramState(),
                               getGlobalZOrder());
    }
    if (_image)
        ImageView::drawFrame(renderer, *this, *_image, size, _scale9, _insets, false, false,
                             Color4B(tint.r, tint.g, tint.b, opacity), transform, getProgramState());
}

}  // namespace engine::ui
