#pragma once

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Texture2D;

// A rectangle of a texture that pictures draw: one frame of an atlas. Main thread only.
class SpriteFrame : public Ref {
public:
    // A frame of `texture` (retained) covering `rectInPixels` (x, y from the image's top-left corner).
    // Autoreleased; null without a texture.
    static SpriteFrame* create(Texture2D* texture, const Rect& rectInPixels);
    ~SpriteFrame() override;

    // Borrowed.
    Texture2D* getTexture() const { return _texture; }
    const Rect& getRectInPixels() const { return _rectInPixels; }
    void setRectInPixels(const Rect& rect) { _rectInPixels = rect; }
    // The rectangle in points (pixels divided by the content scale factor).
    Rect getRect() const;
    // The picture's size in points.
    Size getOriginalSize() const { return getRect().size; }

private:
    SpriteFrame(Texture2D* texture, const Rect& rect);
    Texture2D* _texture;
    Rect _rectInPixels;
};

}  // namespace engine
