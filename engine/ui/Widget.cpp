/*
 * Turns touches into widget events and clips drawing to the widget's box. Enabling touch registers
 * a listener whose callbacks forward to the virtual `onTouch...` methods. `onTouchBegan` decides
 * whether to accept a touch, by visibility, position and clipping ancestors; the handlers record
 * positions and pass the outcome to `report`. `visit` brackets the node's normal drawing with a
 * clip rectangle when clipping is on.
 */
#include "engine/ui/Widget.h"

#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerTouchOneByOne.h"
#include "engine/event/Touch.h"
#include "engine/scene/ProgramState.h"
#include "engine/scene/Renderer.h"

namespace engine::ui {

Widget::Widget() = default;

Widget::~Widget() {
    // The listener's callbacks hold a bare `this`, so it must leave the dispatcher before the
    // widget is gone.
    if (_listener) {
        Director::getInstance()->getEventDispatcher()->removeEventListener(_listener);
        _listener->release();
    }
    if (_programState) _programState->release();
}

Widget* Widget::create() {
    auto* widget = new Widget();
    widget->autorelease();
    return widget;
}

void Widget::setTouchEnabled(bool enabled) {
    // Besides saving work, this prevents a second listener from being registered, and guarantees
    // that `_listener` is set when the disabling branch uses it.
    if (enabled == _touchEnabled) return;
    _touchEnabled = enabled;
    EventDispatcher* dispatcher = Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        dispatcher->removeEventListener(_listener);
        _listener->release();
        _listener = nullptr;
        return;
    }
    _listener = EventListenerTouchOneByOne::create();
    _listener->retain();
    // The flag may have been set while no listener existed, so the stored value is applied here.
    _listener->setSwallowTouches(_swallowTouches);
    // The calls are virtual, so overrides such as `TextField::onTouchEnded` are reached without
    // registering anything themselves.
    _listener->onTouchBegan = [this](Touch* touch, Event*) { return onTouchBegan(touch); };
    _listener->onTouchMoved = [this](Touch* touch, Event*) { onTouchMoved(touch); };
    _listener->onTouchEnded = [this](Touch* touch, Event*) { onTouchEnded(touch); };
    _listener->onTouchCancelled = [this](Touch* touch, Event*) { onTouchCancelled(touch); };
    dispatcher->addEventListenerWithSceneGraphPriority(_listener, this);
}

void Widget::setSwallowTouches(bool swallow) {
    _swallowTouches = swallow;
    if (_listener) _listener->setSwallowTouches(swallow);
}

bool Widget::hitTest(const Vec2& worldPoint) const {
    // Testing in the widget's own space lets the box be a plain rectangle from (0, 0) to the
    // content size, wherever the widget sits on screen.
    Vec2 local = convertToNodeSpace(worldPoint);
    return Rect(Vec2(), getContentSize()).containsPoint(local);
}

bool Widget::isAncestorsVisible() const {
    for (const Node* node = this; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

bool Widget::isClippingParentContainsPoint(const Vec2& worldPoint) const {
    // Starts at the parent, so the widget's own clipping is not considered, and nodes that are not
    // widgets are passed over. A button scrolled out of a clipping view fails here although its
    // own box contains the point.
    for (Node* node = getParent(); node; node = node->getParent()) {
        auto* widget = dynamic_cast<Widget*>(node);
        if (widget && widget->isClippingEnabled() && !widget->hitTest(worldPoint)) return false;
    }
    return true;
}

void Widget::setProgramState(ProgramState* state) {
    assignRetained(_programState, state);
}

void Widget::report(TouchEventType type) {
    if (!_touchCallback) return;
    // Holds the widget through the call, since the callback may release the last other reference
    // to it.
    retain();
    TouchCallback callback = _touchCallback;  // the callback may replace itself
    callback(this, type);
    release();
}

bool Widget::onTouchBegan(Touch* touch) {
    Vec2 point = touch->getLocation();
    // A refused touch leaves the stored positions unchanged and reports nothing.
    if (!_touchEnabled || !isAncestorsVisible() || !hitTest(point) || !isClippingParentContainsPoint(point))
        return false;
    _touchBegan = _touchMoved = point;
    report(TouchEventType::Began);
    return true;
}

void Widget::onTouchMoved(Touch* touch) {
    _touchMoved = touch->getLocation();
    report(TouchEventType::Moved);
}

void Widget::onTouchEnded(Touch* touch) {
    _touchEnded = touch->getLocation();
    // Only the box matters on release, not visibility or clipping. For a widget 100 wide, lifting
    // at local x = 120 reports Cancelled.
    report(hitTest(_touchEnded) ? TouchEventType::Ended : TouchEventType::Cancelled);
}

void Widget::onTouchCancelled(Touch* touch) {
    _touchEnded = touch->getLocation();
    report(TouchEventType::Cancelled);
}

void Widget::visit(Renderer& renderer, const AffineTransform& parentTransform, bool parentDirty) {
    if (!_clipping || !isVisible()) {
        Node::visit(renderer, parentTransform, parentDirty);
        return;
    }
    // The transform is worked out here because the clip must be pushed before `Node::visit` draws
    // anything. That call still receives the parent's transform, not this product.
    AffineTransform world = getNodeToParentTransform().then(parentTransform);
    renderer.pushClipRect(world.apply(Rect(Vec2(), getContentSize())));
    Node::visit(renderer, parentTransform, parentDirty);
    // Must match the push above, or the clip would carry over to nodes drawn afterwards.
    renderer.popClipRect();
}

}  // namespace engine::ui
