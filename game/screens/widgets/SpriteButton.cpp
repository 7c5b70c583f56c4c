/*
 * Turns a node into a button with one touch listener, keeping the state on the node itself: the
 * tag says whether it is enabled, the colour whether a press still counts. Copies of a
 * SpriteButton around the same node therefore agree. A press tints the node, leaving its area or
 * dragging in a list restores the colour, and lifting the finger is a click only while the tint is
 * there. Disabling also greys the node and its descendants through shader programs.
 */
#include "game/screens/widgets/SpriteButton.h"

#include <memory>

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/Touch.h"
#include "engine/scene/Node.h"
#include "engine/scene/ProgramCache.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/level/LevelNotes.h"

using engine::Color3B;
using engine::Node;
using engine::Rect;
using engine::Touch;
using engine::Vec2;
using engine::ui::TouchEventType;

namespace {

const Color3B kPressedColor(200, 200, 200);
constexpr float kMargin = 50.0f;
// A press that travels further than this in a list that does not swallow turns into a drag.
constexpr float kDragDistance = 20.0f;

// A node keeps its own visible flag when a parent is hidden, so the whole chain is checked.
bool visibleWithAncestors(const Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The node's rectangle widened by `margin` on every side, in its own coordinates.
bool inside(const Node* node, const Touch* touch, float margin) {
    // The margin counts in the node's own units: 50 around a node of 100 by 40 gives a rectangle
    // starting at (-50, -50), 200 wide and 140 high.
    Vec2 local = node->convertToNodeSpace(touch->getLocation());
    const engine::Size& size = node->getContentSize();
    return Rect(-margin, -margin, size.width + 2 * margin, size.height + 2 * margin).containsPoint(local);
}

void applyProgramState(Node* node, engine::ProgramState* state) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node))
        sprite->setProgramState(state);
    else if (auto* widget = dynamic_cast<engine::ui::Widget*>(node))
        widget->setProgramState(state);
}

}  // namespace

void SpriteButton::addTouchEventListener(Callback callback, bool swallow, bool margin,
                                         std::function<void()> disabledCallback) const {
    if (!_node) return;
    Node* node = _node;
    auto* listener = engine::EventListenerTouchOneByOne::create();
    listener->setSwallowTouches(swallow);
    // Read once, at registration, and put back after a press, so the node must have its resting
    // colour before this call; a later tint would be overwritten.
    const Color3B rest = node->getColor();
    const float m = margin ? kMargin : 0.0f;
    // Shared by the closures: the callbacks may be replaced while one of them runs.
    auto handlers = std::make_shared<std::pair<Callback, std::function<void()>>>(std::move(callback),
                                                                                 std::move(disabledCallback));
    SpriteButton self = *this;

    listener->onTouchBegan = [node, handlers, self, m](Touch* touch, engine::Event*) {
        if (!handlers->first || touch->getId() > 0) return false;
        if (!inside(node, touch, m) || !visibleWithAncestors(node)) return false;
        if (!self.isEnabled()) return true;  // taken, so nothing behind reacts, but no press
        node->setColor(kPressedColor);
        Callback callback = handlers->first;
        callback(node, TouchEventType::Began);
        return true;
    };
    listener->onTouchMoved = [node, handlers, self, rest, m, swallow](Touch* touch, engine::Event*) {
        if (!handlers->first || touch->getId() > 0 || !self.isEnabled()) return;
        // No move brings the pressed colour back, so a finger that leaves the area and returns
        // still ends in Cancelled.
        if (!inside(node, touch, m)) node->setColor(rest);
        Callback callback = handlers->first;
        callback(node, TouchEventType::Moved);
        // From (100, 100) to (100, 125) is 25, more than 20, so the tint goes and the lift reports
        // Cancelled even inside the node. Scrolling a list by one of its buttons thus does not
        // click it.
        if (!swallow && touch->getLocation().distance(touch->getStartLocation()) > kDragDistance)
            node->setColor(rest);
    };
    listener->onTouchEnded = [node, handlers, self, rest, m](Touch* touch, engine::Event*) {
        if (touch->getId() > 0) return;
        // onTouchBegan took this touch without a press, so a disabled button gives its answer
        // here, wherever the finger lifts.
        if (!self.isEnabled()) {
            if (handlers->second) {
                std::function<void()> disabled = handlers->second;
                disabled();
            }
            return;
        }
        if (!handlers->first) return;
        Callback callback = handlers->first;
        if (node->getColor() == kPressedColor) {
            node->setColor(rest);
            if (inside(node, touch, m)) {
                // The callback may take the button out of the scene; the extra reference keeps the
                // node alive until the release below.
                node->retain();
                callback(node, TouchEventType::Ended);
                Facade::getInstance()->sendNotification(LevelNotes::kPlaySound, engine::String::create("ui_click"));
                node->release();
                return;
            }
        }
        callback(node, TouchEventType::Cancelled);
    };
    listener->onTouchCancelled = [node, handlers, self, rest](Touch* touch, engine::Event*) {
        if (touch->getId() > 0 || !handlers->first || !self.isEnabled()) return;
        node->setColor(rest);
        Callback callback = handlers->first;
        callback(node, TouchEventType::Cancelled);
    };

    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    // Registering again replaces the earlier callbacks instead of adding to them. Other listeners
    // registered for this node go as well.
    dispatcher->removeEventListenersForTarget(node);
    dispatcher->addEventListenerWithSceneGraphPriority(listener, node);
}

void SpriteButton::setEnabled(bool enabled) const {
    if (!_node) return;
    setGray(!enabled);
    _node->setTag(enabled ? 1 : 0);
}

// Any tag but 0 counts as enabled, so the node of a button must not carry tag 0 for another
// purpose.
bool SpriteButton::isEnabled() const {
    return _node && _node->getTag() != 0;
}

void SpriteButton::setGray(bool gray) const {
    if (!_node) return;
    engine::ProgramCache* cache = engine::ProgramCache::getInstance();
    engine::ProgramState* state =
        engine::ProgramState::create(cache->getProgram(gray ? engine::ProgramCache::kPositionTextureColorGrey
                                                            : engine::ProgramCache::kPositionTextureColor));
    applyProgramState(_node, state);
    // A text label used as a button greys by its own flag, like the labels inside a picture button.
    if (auto* label = dynamic_cast<engine::ui::Text*>(_node)) label->setGray(gray);
    // Returning false keeps the search going through all descendants. The pictures share the one
    // state created above, while text labels go by their own flag.
    _node->enumerateChildren("//.+", [state, gray](Node* child) {
        if (auto* label = dynamic_cast<engine::ui::Text*>(child))
            label->setGray(gray);
        else
            applyProgramState(child, state);
        return false;
    });
}

// Does nothing when the node has no child named "label" or when that child is not a Text.
void SpriteButton::setTitleText(const std::string& text) const {
    if (!_node) return;
    if (auto* label = dynamic_cast<engine::ui::Text*>(_node->getChildByName("label"))) label->setString(text);
}

void SpriteButton::removeAllEventsListeners() const {
    if (_node) engine::Director::getInstance()->getEventDispatcher()->removeEventListenersForTarget(_node);
}
