#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace engine {
class SpriteFrame;
}

namespace engine::ui {

// A container widget with an optional background: a solid colour, or an atlas frame stretched (or
// nine-sliced) over it. Anchored at its bottom-left corner. A panel that does not swallow touches lets
// them pass through to what is below. Main thread only.
class Panel : public Widget {
public:
    // An empty panel without background. Autoreleased.
    static Panel* create();
    ~Panel() override;

    // A solid background of `color`; `opacity` 0 removes it.
    void setBackgroundColor(const Color3B& color, uint8_t opacity = 255);
    bool hasBackgroundColor() const { return _colorOpacity > 0; }
    const Color3B& getBackgroundColor() const { return _backgroundColor; }
    uint8_t getBackgroundColorOpacity() const { return _colorOpacity; }
    // A background picture from the atlases ("" removes it); unknown names are logged and ignored.
    void setBackgroundImage(const std::string& frameName);
    SpriteFrame* getBackgroundImage() const { return _image; }
    void setBackgroundImageScale9Enabled(bool enabled) { _scale9 = enabled; }
    void setBackgroundImageCapInsets(float left, float top, float right, float bottom);

    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    Panel() = default;

private:
    Color3B _backgroundColor;
    uint8_t _colorOpacity = 0;
    SpriteFrame* _image = nullptr;
    bool _scale9 = false;
    float _insets[4] = {0, 0, 0, 0};
};

}  // namespace engine::ui
