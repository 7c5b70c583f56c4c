#pragma once

#include <functional>
#include <string>

#include "engine/ui/Widget.h"

namespace engine {
class Node;
class Ref;
}  // namespace engine

// Turns any picture or text node of a layout into a button: press colour, an optional 50-unit wider hit
// area, the "ui_click" sound, a disabled (grey) state, and the engine's button callback shape. The handle
// holds no state of its own: enabled lives in the node's tag (0 = disabled, anything else enabled, so nodes
// fresh from a layout start enabled), everything else in the touch listener it installs. The node is
// borrowed; copy the handle freely. Main thread only.
class SpriteButton {
public:
    using Callback = std::function<void(engine::Ref* sender, engine::ui::TouchEventType type)>;

    SpriteButton() = default;
    explicit SpriteButton(engine::Node* node) : _node(node) {}

    // The node (borrowed), or null for an empty handle.
    engine::Node* getNode() const { return _node; }
    explicit operator bool() const { return _node != nullptr; }

    // Installs the button behaviour, replacing every listener that targets the node: `callback` gets began,
    // moved, ended (released inside the hit area while still pressed; "ui_click" is played) or cancelled;
    // `swallow` keeps accepted touches from the nodes below; `margin` widens the hit area by 50 on every
    // side; `disabledCallback` (may be empty) runs when a disabled button is tapped.
    void addTouchEventListener(Callback callback, bool swallow, bool margin,
                               std::function<void()> disabledCallback = nullptr) const;
    // Grey look off and tag 1 when enabled; grey look on and tag 0 when disabled.
    void setEnabled(bool enabled) const;
    bool isEnabled() const;
    // The grey look of the node and all its descendants (labels by their own grey flag).
    void setGray(bool gray) const;
    // Sets the text of the node's child label "label", if it has one.
    void setTitleText(const std::string& text) const;
    // Removes every event listener that targets the node.
    void removeAllEventsListeners() const;

private:
    engine::Node* _node = nullptr;
};
