/*
 * Keeps a label's broken lines and measured size as cached results of its text, font, outline and
 * width limit. Setters that affect geometry store their value and then call `relayout`, which asks
 * `TextMetrics` for the lines and resizes the node; colour and glow changes skip that step.
 * Drawing measures no widths: it packs the cached lines and current style into one command for the
 * renderer.
 */
#include "engine/ui/Text.h"

#include <algorithm>

#include "engine/scene/Renderer.h"
#include "engine/ui/TextMetrics.h"

namespace engine::ui {

Text::Text() {
    setAnchorPoint({0.5f, 0.5f});
}

Text* Text::create(const std::string& text, const std::string& font, float size) {
    auto* label = new Text();
    label->autorelease();
    // The fields are filled directly rather than through the setters, so the text is measured
    // once, not once per property.
    label->_text = text;
    label->_font = font.empty() ? kDefaultFont : font;
    label->_fontSize = size;
    label->relayout();
    return label;
}

void Text::setString(const std::string& text) {
    _text = text;
    relayout();
}

void Text::setFontName(const std::string& font) {
    _font = font.empty() ? kDefaultFont : font;
    relayout();
}

void Text::setFontSize(float size) {
    _fontSize = size;
    relayout();
}

void Text::enableOutline(const Color4B& color, float size) {
    _outlineColor = color;
    _outlineSize = std::max(0.0f, size);
    relayout();
}

void Text::enableGlow(const Color4B& color) {
    _glowColor = color;
    _glow = true;
}

// The glow takes no part in the measured size, but the outline does, hence the new layout. Both
// colours keep their values.
void Text::disableEffect() {
    _glow = false;
    _outlineSize = 0.0f;
    relayout();
}

void Text::setMaxWidth(float width) {
    _maxWidth = std::max(0.0f, width);
    relayout();
}

const std::vector<std::string>& Text::getLines() const {
    return _lines;
}

Size Text::getRenderedSize() const {
    return _renderedSize;
}

float Text::getLineHeight() const {
    return TextMetrics::font(_font, _fontSize).lineHeight;
}

void Text::relayout() {
    _lines = TextMetrics::breakLines(_font, _fontSize, _text, _maxWidth);
    float widest = 0.0f;
    for (const auto& line : _lines) widest = std::max(widest, TextMetrics::lineWidth(_font, _fontSize, line));
    float pad = 2.0f * _outlineSize;
    _renderedSize = Size(_text.empty() ? 0.0f : widest + pad, _lines.size() * getLineHeight() + pad);
    setContentSize(Size(_maxWidth > 0.0f ? _maxWidth : _renderedSize.width, _renderedSize.height));
}

void Text::draw(Renderer& renderer, const AffineTransform& transform) {
    if (_text.empty() || getDisplayedOpacity() == 0) return;
    const Color3B& tint = getDisplayedColor();
    float opacity = getDisplayedOpacity() / 255.0f;
    TextCommand command;
    command.node = this;
    command.transform = transform;
    // The command borrows this vector, so the lines must not be rebuilt or destroyed while the
    // command is still being read.
    command.lines = &_lines;
    command.fontPath = TextMetrics::font(_font, _fontSize).path;
    command.fontSize = _fontSize;
    command.lineHeight = getLineHeight();
    command.boxSize = getContentSize();
    command.hAlign = _hAlign;
    command.vAlign = _vAlign;
    // Channels multiply as fractions of 255: a red of 200 under a tint of 128 becomes 100. Outline
    // and glow below take only the opacity, not the tint.
    command.color = Color4B(
        static_cast<uint8_t>(_textColor.r * tint.r / 255), static_cast<uint8_t>(_textColor.g * tint.g / 255),
        static_cast<uint8_t>(_textColor.b * tint.b / 255), static_cast<uint8_t>(_textColor.a * opacity));
    command.outlineColor = _outlineColor;
    command.outlineColor.a = static_cast<uint8_t>(_outlineColor.a * opacity);
    command.outlineSize = _outlineSize;
    command.glowColor = _glowColor;
    command.glowColor.a = static_cast<uint8_t>(_glowColor.a * opacity);
    command.glow = _glow;
    command.gray = _gray;
    command.globalZOrder = getGlobalZOrder();
    renderer.drawText(command);
}

}  // namespace engine::ui
