#pragma once

#include <string>
#include <vector>

#include "engine/scene/RenderCommands.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

// A text label measured with real font metrics. Without a maximum width it is one line per '\n' and its
// content size is the rendered size; with one, it wraps at word boundaries and its content width is the
// maximum width. It has a text colour (the node colour tints it further), an outline, a glow colour and the
// grey flag of disabled buttons. Anchored at its centre. Main thread only.
class Text : public Widget {
public:
    // The default font file.
    static constexpr const char* kDefaultFont = "fonts/DejaVuSans.ttf";

    // A label showing `text` in `font` at `size` points. Autoreleased.
    static Text* create(const std::string& text = "", const std::string& font = kDefaultFont,
                        float size = 24.0f);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }
    void setFontName(const std::string& font);
    const std::string& getFontName() const { return _font; }
    void setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    void setTextColor(const Color4B& color) { _textColor = color; }
    const Color4B& getTextColor() const { return _textColor; }

    // An outline `size` points wide (adds 2 × size to the rendered size); size 0 removes it.
    void enableOutline(const Color4B& color, float size);
    const Color4B& getOutlineColor() const { return _outlineColor; }
    float getOutlineSize() const { return _outlineSize; }
    // A soft glow of `color` around the letters.
    void enableGlow(const Color4B& color);
    bool isGlowEnabled() const { return _glow; }
    const Color4B& getGlowColor() const { return _glowColor; }
    // Removes outline and glow.
    void disableEffect();

    // The grey look of disabled buttons.
    void setGray(bool gray) { _gray = gray; }
    bool isGray() const { return _gray; }

    // Wraps at `width` points (0: no wrapping).
    void setMaxWidth(float width);
    float getMaxWidth() const { return _maxWidth; }
    void setTextHorizontalAlignment(TextHAlign align) { _hAlign = align; }
    TextHAlign getTextHorizontalAlignment() const { return _hAlign; }
    void setTextVerticalAlignment(TextVAlign align) { _vAlign = align; }
    TextVAlign getTextVerticalAlignment() const { return _vAlign; }

    // The lines as rendered.
    const std::vector<std::string>& getLines() const;
    size_t getLineCount() const { return getLines().size(); }
    // Width of the widest line and height of all lines, in points, outline included.
    Size getRenderedSize() const;
    // Height of one line, points.
    float getLineHeight() const;

    // A content size set from outside is a fixed box (alignment places the lines in it) until the text, font
    // or maximum width changes again.
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    Text();

private:
    // Breaks the text into lines and sets the content size from them.
    void relayout();

    std::string _text;
    std::string _font = kDefaultFont;
    float _fontSize = 24.0f;
    Color4B _textColor{255, 255, 255, 255};
    Color4B _outlineColor{0, 0, 0, 255};
    float _outlineSize = 0.0f;
    Color4B _glowColor{0, 0, 0, 0};
    bool _glow = false;
    bool _gray = false;
    float _maxWidth = 0.0f;
    TextHAlign _hAlign = TextHAlign::Center;
    TextVAlign _vAlign = TextVAlign::Center;
    std::vector<std::string> _lines;
    Size _renderedSize;
};

}  // namespace engine::ui
