#include "engine/ui/LayoutHelper.h"

#include "engine/ui/ListView.h"
#include "engine/ui/Widget.h"

namespace engine::ui {

namespace {

// One axis of a widget: its size along the axis and the edge margins / percent position that place it.
struct Axis {
    float parent;  // the parent's size along the axis
    float scale;   // the widget's scale along the axis
    float anchor;  // the widget's anchor along the axis
    std::optional<float> percentSize, lowMargin, highMargin, percentPosition;
    bool stretch;
};

float fitSize(const Axis& a, float size) {
    if (a.percentSize) size = *a.percentSize * a.parent;
    if (a.stretch) size = (a.parent - a.lowMargin.value_or(0.0f) - a.highMargin.value_or(0.0f)) / a.scale;
    return size < 0.0f ? 0.0f : size;
}

float fitPosition(const Axis& a, float size, float position) {
    float extent = size * a.scale;  // the scaled size; the anchor sits `anchor` of the way along it
    if (a.lowMargin) return *a.lowMargin + a.anchor * extent;
    if (a.highMargin) return a.parent - *a.highMargin - (1.0f - a.anchor) * extent;
    if (a.percentPosition) return *a.percentPosition * a.parent;
    return position;
}

void applyParameter(Widget* widget, const Size& parentSize) {
    const LayoutParameter& p = widget->getLayoutParameter();
    if (p.isEmpty()) return;
    float sx = widget->getScaleX() != 0.0f ? widget->getScaleX() : 1.0f;
    float sy = widget->getScaleY() != 0.0f ? widget->getScaleY() : 1.0f;
    Axis x{parentSize.width, sx, widget->getAnchorPoint().x, p.percentWidth, p.left, p.right, p.percentX,
           p.stretchWidth};
    Axis y{parentSize.height, sy, widget->getAnchorPoint().y, p.percentHeight, p.bottom, p.top, p.percentY,
           p.stretchHeight};
    Size size = widget->getContentSize();
    Size fitted(fitSize(x, size.width), fitSize(y, size.height));
    if (fitted != size) widget->setContentSize(fitted);
    // Read back: some widgets (labels) decide their own size.
    fitted = widget->getContentSize();
    Vec2 position = widget->getPosition();
    widget->setPosition(fitPosition(x, fitted.width, position.x), fitPosition(y, fitted.height, position.y));
}

}  // namespace

void LayoutHelper::doLayout(Node* root) {
    if (!root) return;
    const Size& size = root->getContentSize();
    for (Node* child : root->getChildren()) {
        if (auto* widget = dynamic_cast<Widget*>(child)) applyParameter(widget, size);
        doLayout(child);
    }
    if (auto* list = dynamic_cast<ListView*>(root)) list->forceDoLayout();
}

}  // namespace engine::ui
