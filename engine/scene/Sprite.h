#pragma once

#include <string>

#include "engine/scene/Node.h"
#include "engine/scene/RenderCommands.h"

namespace engine {

class ProgramState;
class SpriteFrame;
class Texture2D;

// A picture: a rectangle of a texture drawn over the node's content size, tinted by its displayed colour
// and opacity. Anchored at its centre by default. Main thread only.
class Sprite : public Node {
public:
    // An empty sprite (draws nothing until it gets a frame or texture). Autoreleased.
    static Sprite* create();
    // A sprite of the whole image file (found through the search paths); null when it cannot be loaded.
    static Sprite* create(const std::string& file);
    // A sprite of an atlas frame by name; null (logged) when the frame is unknown. Autoreleased.
    static Sprite* createWithSpriteFrameName(const std::string& frameName);
    // A sprite of `frame`; null for a null frame. Autoreleased.
    static Sprite* createWithSpriteFrame(SpriteFrame* frame);
    // A sprite of the whole `texture`; null for a null texture. Autoreleased.
    static Sprite* createWithTexture(Texture2D* texture);
    ~Sprite() override;

    // Shows `frame` (retained): its texture and rectangle; the content size becomes the frame's size.
    virtual void setSpriteFrame(SpriteFrame* frame);
    // Shows the named atlas frame; an unknown name changes nothing (logged).
    void setSpriteFrame(const std::string& frameName);
    // The frame last set (borrowed), or null when the sprite shows a plain texture.
    SpriteFrame* getSpriteFrame() const { return _frame; }

    // Shows the whole `texture` (retained); the content size becomes its size in points.
    void setTexture(Texture2D* texture);
    // Borrowed.
    Texture2D* getTexture() const { return _texture; }
    // The part of the texture shown, in points (x, y from the texture's top-left corner); the content size
    // becomes the rectangle's size. A rectangle larger than the texture repeats it when the texture wraps.
    void setTextureRect(const Rect& rectInPoints);
    Rect getTextureRect() const;

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedY() const { return _flippedY; }

    void setBlendMode(BlendMode mode) { _blend = mode; }
    BlendMode getBlendMode() const { return _blend; }

    // The shader program state used to draw (retained; null: the default picture program).
    void setProgramState(ProgramState* state);
    ProgramState* getProgramState() const { return _programState; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    Sprite();

private:
    SpriteFrame* _frame = nullptr;
    Texture2D* _texture = nullptr;
    Rect _rectInPixels;
    bool _flippedX = false;
    bool _flippedY = false;
    BlendMode _blend = BlendMode::Alpha;
    ProgramState* _programState = nullptr;
};

// Fills four vertices (bottom-left, bottom-right, top-left, top-right) that draw the pixels `rect` of
// `texture` over the node rectangle (0, 0) to `size`, through `transform`, in `color`.
void makeQuad(Vertex out[4], const Texture2D& texture, const Rect& rectInPixels, const Size& size,
              const AffineTransform& transform, const Color4B& color, bool flipX, bool flipY);

}  // namespace engine
