#pragma once

#include <string>

#include "engine/scene/RenderCommands.h"
#include "engine/ui/Widget.h"

namespace engine {
class SpriteFrame;
}

namespace engine::ui {

// A picture widget: an atlas frame drawn over the content size, optionally as a nine-slice (the corners
// keep their size, the edges and centre stretch). Without nine-slice its content size follows the frame
// unless a size was set. Anchored at its centre. Main thread only.
class ImageView : public Widget {
public:
    // A picture of the named frame ("" for none yet); an unknown name gives an empty picture (logged).
    // Autoreleased.
    static ImageView* create(const std::string& frameName = "");
    ~ImageView() override;

    // Shows the named frame; an unknown name changes nothing (logged).
    void loadTexture(const std::string& frameName);
    // Shows `frame` (retained).
    void setSpriteFrame(SpriteFrame* frame);
    // Borrowed; null before a frame is set.
    SpriteFrame* getSpriteFrame() const { return _frame; }

    // Nine-slice with cap insets left, top, right, bottom in points (clamped to the frame). Turning it on
    // keeps the content size free of the frame's.
    void setScale9Enabled(bool enabled);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(float left, float top, float right, float bottom);
    // When true (the default) the content size follows the frame; a set content size turns it off.
    void ignoreContentAdaptWithSize(bool ignore);

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    bool isFlippedX() const { return _flippedX; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedY() const { return _flippedY; }

    void draw(Renderer& renderer, const AffineTransform& transform) override;

    // Draws `frame` over (0, 0)–`size` of `node` through `transform`: one quad, or nine with `insets`
    // (left, top, right, bottom in points) when `scale9` is set. Panels draw their background with it.
    static void drawFrame(Renderer& renderer, const Node& node, SpriteFrame& frame, const Size& size,
                          bool scale9, const float insets[4], bool flipX, bool flipY, const Color4B& color,
                          const AffineTransform& transform, ProgramState* programState);

protected:
    ImageView();

private:
    SpriteFrame* _frame = nullptr;
    bool _scale9 = false;
    bool _ignoreSize = true;
    float _insets[4] = {0, 0, 0, 0};  // left, top, right, bottom
    bool _flippedX = false;
    bool _flippedY = false;
};

}  // namespace engine::ui
