/*
 * Holds one retained atlas frame and turns it into a single textured triangle batch when drawn.
 * Setting a frame may also resize the widget, depending on a flag that nine-slice mode switches
 * off. draw() passes the widget's state to the static drawFrame(), which depends on its arguments
 * alone, so other widgets can share it. There the frame's pixel rectangle is mapped onto the
 * content rectangle as one quad or up to nine.
 */
#include "engine/ui/ImageView.h"

#include <algorithm>

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"

namespace engine::ui {

ImageView::ImageView() {
    setAnchorPoint({0.5f, 0.5f});
}

ImageView::~ImageView() {
    if (_frame) _frame->release();
}

ImageView* ImageView::create(const std::string& frameName) {
    auto* image = new ImageView();
    image->autorelease();
    if (!frameName.empty()) image->loadTexture(frameName);
    return image;
}

void ImageView::loadTexture(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("image view: no sprite frame named %s", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void ImageView::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    // The view owns one reference to its current frame, which the destructor gives back.
    assignRetained(_frame, frame);
    if (_ignoreSize) Widget::setContentSize(frame->getOriginalSize());
}

void ImageView::setScale9Enabled(bool enabled) {
    // Turning nine-slice off again does not bring size following back; that takes
    // ignoreContentAdaptWithSize(true).
    _scale9 = enabled;
    if (enabled) _ignoreSize = false;
}

void ImageView::setCapInsets(float left, float top, float right, float bottom) {
    // Negative insets become 0 here. The upper limit depends on the frame, so drawFrame() applies
    // it.
    _insets[0] = std::max(0.0f, left);
    _insets[1] = std::max(0.0f, top);
    _insets[2] = std::max(0.0f, right);
    _insets[3] = std::max(0.0f, bottom);
}

void ImageView::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    // With no frame yet, the resize waits for setSpriteFrame().
    if (ignore && _frame) Widget::setContentSize(_frame->getOriginalSize());
}

void ImageView::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!_frame || getDisplayedOpacity() == 0) return;
    const Color3B& c = getDisplayedColor();
    drawFrame(renderer, *this, *_frame, getContentSize(), _scale9, _insets, _flippedX, _flippedY,
              Color4B(c.r, c.g, c.b, getDisplayedOpacity()), transform, getProgramState());
}

void ImageView::drawFrame(Renderer& renderer, const Node& node, SpriteFrame& frame, const Size& size,
                          bool scale9, const float insets[4], bool flipX, bool flipY, const Color4B& color,
                          const AffineTransform& transform, ProgramState* programState) {
    Texture2D* texture = frame.getTexture();
    Rect pixels = frame.getRectInPixels();

    // Flipping mirrors the drawing about the centre of the content rectangle.
    AffineTransform flip{flipX ? -1.0f : 1.0f,      0, 0, flipY ? -1.0f : 1.0f, flipX ? size.width : 0.0f,
                         flipY ? size.height : 0.0f};
    // The flip acts in content space, before the node's transform: with a width of 100, a point at
    // x = 10 moves to 90.
    const AffineTransform base = flip.then(transform);
    // Room for nine quads: 9 × 4 vertices and 9 × 6 indices.
    Vertex vertices[36];
    uint16_t indices[54];
    size_t quads = 0;
    auto addQuad = [&](const Rect& px, const Rect& area) {
        AffineTransform place = AffineTransform{1, 0, 0, 1, area.origin.x, area.origin.y}.then(base);
        makeQuad(&vertices[quads * 4], *texture, px, area.size, place, color, false, false);
        uint16_t b = static_cast<uint16_t>(quads * 4);
        // Two triangles share the middle vertices; the second quad starts at b = 4 and gives 4, 5,
        // 6, 6, 5, 7.
        const uint16_t q[6] = {b,
                               static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 2),
                               static_cast<uint16_t>(b + 1),
                               static_cast<uint16_t>(b + 3)};
        std::copy(q, q + 6, &indices[quads * 6]);
        ++quads;
    };
    if (!scale9) {
        addQuad(pixels, Rect(Vec2(), size));
    } else {
        float scale = Director::getInstance()->getContentScaleFactor();
        if (scale <= 0.0f) scale = 1.0f;
        Size original = frame.getOriginalSize();
        // Insets in points, clamped so that opposite caps never overlap in the frame or in the content.
        float l = std::min(insets[0], original.width * 0.5f), r = std::min(insets[2], original.width * 0.5f);
        float t = std::min(insets[1], original.height * 0.5f),
              b = std::min(insets[3], original.height * 0.5f);
        // Caps wider than the content shrink in proportion: insets of 20 + 20 in a width of 30
        // give 0.75, so 15 each and no centre column.
        float sx = (l + r) > size.width && (l + r) > 0 ? size.width / (l + r) : 1.0f;
        float sy = (t + b) > size.height && (t + b) > 0 ? size.height / (t + b) : 1.0f;
        const float xs[4] = {0, l * sx, size.width - r * sx, size.width};
        const float ys[4] = {0, b * sy, size.height - t * sy, size.height};
        // Pixel columns left to right, rows bottom to top (image rows grow downwards).
        const float px[4] = {pixels.getMinX(), pixels.getMinX() + l * scale, pixels.getMaxX() - r * scale,
                             pixels.getMaxX()};
        const float py[4] = {pixels.getMaxY(), pixels.getMaxY() - b * scale, pixels.getMinY() + t * scale,
                             pixels.getMinY()};
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col) {
                Rect area(xs[col], ys[row], xs[col + 1] - xs[col], ys[row + 1] - ys[row]);
                // Zero insets and squeezed-out centres leave empty cells, which add no quad.
                if (area.size.width <= 0 || area.size.height <= 0) continue;
                // Rows of py run downwards in value, so py[row + 1] is the smaller edge and the
                // height stays positive.
                addQuad(Rect(px[col], py[row + 1], px[col + 1] - px[col], py[row] - py[row + 1]), area);
            }
    }
    TrianglesCommand command;
    command.node = &node;
    command.texture = texture;
    // The arrays live in this stack frame, so drawTriangles() has to finish with them before it
    // returns.
    command.vertices = vertices;
    command.vertexCount = quads * 4;
    command.indices = indices;
    command.indexCount = quads * 6;
    command.programState = programState;
    command.globalZOrder = node.getGlobalZOrder();
    renderer.drawTriangles(command);
}

}  // namespace engine::ui
