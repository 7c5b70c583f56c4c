/*
 * Draws a rectangle of a texture as two triangles over the node's content size. Setting a frame or
 * a texture updates the retained texture, the source rectangle in pixels and the content size
 * together; draw turns these into four vertices and hands the renderer one command. The factories
 * that take a picture go through create and a setter, and return null when there is none to show.
 */
#include "engine/scene/Sprite.h"

#include "engine/base/Log.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/SceneHost.h"
#include "engine/scene/Renderer.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "engine/scene/TextureCache.h"

namespace engine {

namespace {

// Two triangles, 0-1-2 and 2-1-3, share the diagonal from bottom-right to top-left and wind the
// same way. The order matches the corners in makeQuad.
const uint16_t kQuadIndices[6] = {0, 1, 2, 2, 1, 3};

// A zero or negative factor counts as 1, since getTextureRect divides by it.
float contentScale() {
    float scale = SceneHost::contentScaleFactor();
    return scale > 0.0f ? scale : 1.0f;
}

}  // namespace

void makeQuad(Vertex out[4], const Texture2D& texture, const Rect& rect, const Size& size,
              const AffineTransform& transform, const Color4B& color, bool flipX, bool flipY) {
    float w = static_cast<float>(texture.getPixelsWide()), h = static_cast<float>(texture.getPixelsHigh());
    // Texture rows count down from the top while the node's y goes up, so the rectangle's smallest
    // y belongs to the top corners. In a 100 by 50 texture, the rectangle at (10, 10) sized 20 by
    // 30 gives u from 0.1 to 0.3, and v 0.2 at the top and 0.8 at the bottom.
    float u0 = rect.getMinX() / w, u1 = rect.getMaxX() / w;
    float vTop = rect.getMinY() / h, vBottom = rect.getMaxY() / h;
    // Flipping swaps texture coordinates only; the corners, and so the node's place and size, stay
    // as they are.
    if (flipX) std::swap(u0, u1);
    if (flipY) std::swap(vTop, vBottom);
    const Vec2 corners[4] = {{0, 0}, {size.width, 0}, {0, size.height}, {size.width, size.height}};
    const Vec2 uvs[4] = {{u0, vBottom}, {u1, vBottom}, {u0, vTop}, {u1, vTop}};
    for (int i = 0; i < 4; ++i) out[i] = Vertex{transform.apply(corners[i]), color, uvs[i]};
}

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

Sprite::~Sprite() {
    if (_frame) _frame->release();
    if (_texture) _texture->release();
    if (_programState) _programState->release();
}

Sprite* Sprite::create() {
    auto* sprite = new Sprite();
    sprite->autorelease();
    return sprite;
}

Sprite* Sprite::create(const std::string& file) {
    return createWithTexture(TextureCache::getInstance()->addImage(file));
}

Sprite* Sprite::createWithSpriteFrameName(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) log("sprite: no sprite frame named %s", frameName.c_str());
    return createWithSpriteFrame(frame);
}

Sprite* Sprite::createWithSpriteFrame(SpriteFrame* frame) {
    if (!frame) return nullptr;
    Sprite* sprite = create();
    sprite->setSpriteFrame(frame);
    return sprite;
}

Sprite* Sprite::createWithTexture(Texture2D* texture) {
    if (!texture) return nullptr;
    Sprite* sprite = create();
    sprite->setTexture(texture);
    return sprite;
}

void Sprite::setSpriteFrame(SpriteFrame* frame) {
    if (!frame) return;
    assignRetained(_frame, frame);
    assignRetained(_texture, frame->getTexture());
    // The rectangle is copied, so a later setRectInPixels on the frame shows here only once the
    // frame is set again.
    _rectInPixels = frame->getRectInPixels();
    setContentSize(frame->getOriginalSize());
}

void Sprite::setSpriteFrame(const std::string& frameName) {
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName(frameName);
    if (!frame) {
        log("sprite: no sprite frame named %s", frameName.c_str());
        return;
    }
    setSpriteFrame(frame);
}

void Sprite::setTexture(Texture2D* texture) {
    if (!texture) return;
    // A plain texture ends the tie to the frame, so getSpriteFrame returns null from here on.
    if (_frame) {
        _frame->release();
        _frame = nullptr;
    }
    assignRetained(_texture, texture);
    _rectInPixels = Rect(0, 0, static_cast<float>(texture->getPixelsWide()),
                         static_cast<float>(texture->getPixelsHigh()));
    setContentSize(texture->getContentSize());
}

// At a scale factor of 2, a rectangle of 50 by 30 points selects 100 by 60 pixels while the
// content size becomes 50 by 30. A frame set earlier stays set.
void Sprite::setTextureRect(const Rect& rectInPoints) {
    float scale = contentScale();
    _rectInPixels = Rect(rectInPoints.origin * scale, rectInPoints.size * scale);
    setContentSize(rectInPoints.size);
}

Rect Sprite::getTextureRect() const {
    float scale = contentScale();
    return Rect(_rectInPixels.origin / scale, _rectInPixels.size * (1.0f / scale));
}

void Sprite::setProgramState(ProgramState* state) {
    assignRetained(_programState, state);
}

void Sprite::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!_texture || getDisplayedOpacity() == 0) return;
    const Color3B& c = getDisplayedColor();
    Vertex quad[4];
    makeQuad(quad, *_texture, _rectInPixels, getContentSize(), transform,
             Color4B(c.r, c.g, c.b, getDisplayedOpacity()), _flippedX, _flippedY);
    TrianglesCommand command;
    command.node = this;
    command.texture = _texture;
    command.vertices = quad;
    command.vertexCount = 4;
    command.indices = kQuadIndices;
    command.indexCount = 6;
    command.blend = _blend;
    command.programState = _programState;
    command.globalZOrder = getGlobalZOrder();
    renderer.drawTriangles(command);
}

}  // namespace engine
