#pragma once

#include <string>

#include "engine/ui/Widget.h"

namespace engine {
class Sprite;
namespace ui {
class ImageView;
class Text;
}  // namespace ui
}  // namespace engine

// A speech bubble ("Bubble.csb") with a short text that points at a node or a point and fades away at the
// next tap that ends anywhere on the screen. It opens towards the screen's centre: to the right in the left
// half, to the left in the right half; above the point in the lower half, hanging below it in the upper half.
// Bubbles are children of the main scene, so they outlive the screens inside it. Main thread only.
class BubbleWidget : public engine::ui::Widget {
public:
    // A bubble pointing at the centre of `anchor`'s edge that faces the screen's centre, moved by `offset`
    // (screen units), added to the main scene. Engine-managed (the scene holds it); null when it cannot be
    // built (no main scene, no anchor, or "Bubble.csb" lacks a part).
    static BubbleWidget* create(engine::Node* anchor, const std::string& text, const engine::Vec2& offset);
    // A bubble at `worldPosition`, added to the main scene; null when it cannot be built.
    static BubbleWidget* create(const engine::Vec2& worldPosition, const std::string& text);
    // A bubble standing above `anchor`, pointing at the centre of its top edge, wherever the anchor is on the
    // screen (for an anchor whose own labels hang below it); otherwise as create(anchor, text, {0, 0}).
    static BubbleWidget* createAbove(engine::Node* anchor, const std::string& text);

    // Sets the text (wrapped to the body's width less 20) and makes the body as high as the text plus 20.
    void setText(const std::string& text);
    // Places the bubble at `point` (main scene coordinates) and turns body and arrow towards the centre.
    void setPosition(const engine::Vec2& point);

    // The parts of the layout (borrowed).
    engine::ui::ImageView* getBody() const { return _body; }
    engine::ui::Text* getLabel() const { return _label; }
    engine::Sprite* getArrow() const { return _arrow; }

    // The node bubbles are added to: the scene holding the main scene mediator's content, else the running
    // scene; null when there is neither. Borrowed.
    static engine::Node* getMainScene();

protected:
    BubbleWidget() = default;
    bool init(const std::string& text);

private:
    engine::ui::ImageView* _body = nullptr;
    engine::ui::Text* _label = nullptr;
    engine::Sprite* _arrow = nullptr;
    engine::Vec2 _defaultAnchor;
    engine::Vec2 _bodyPosition;
    engine::Vec2 _arrowPosition;
    bool _above = false;
};
