/*
 * Moves and zooms a container layer, one animated move at a time, and turns single-finger taps
 * into points in the layer's own coordinates. GoToAndScale builds an action that ends in
 * UnHolding() and passes it to startMove, which runs it, applies the result at once or parks it in
 * the single waiting slot. UnHolding() then finishes the move and starts the parked one. While
 * _holding is set the public setters return early, so startMove calls engine::Layer's setters
 * directly.
 */
#include "game/level/PanZoomLayer.h"

#include <algorithm>

#include "engine/action/Action.h"
#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerTouchAllAtOnce.h"
#include "engine/event/Touch.h"

PanZoomLayer* PanZoomLayer::create() {
    auto* layer = new PanZoomLayer();
    if (!layer->init()) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool PanZoomLayer::init() {
    setAnchorPoint(engine::Vec2{0.0f, 0.0f});
    setContentSize(engine::Director::getInstance()->getVisibleSize());
    _minScale = 0.1f;
    _maxScale = 8.0f;
    _defaultScale = 1.0f;
    return true;
}

PanZoomLayer::~PanZoomLayer() {
    // The listener's lambda captures this, so it has to leave the dispatcher before the layer is
    // gone.
    setTouchEnabled(false);
    if (_pendingMove) _pendingMove->release();
}

void PanZoomLayer::onDoubleTap(const engine::Vec2&) {}

void PanZoomLayer::setPosition(const engine::Vec2& position) {
    if (_holding || _locked) return;
    engine::Layer::setPosition(position);
}

void PanZoomLayer::setScale(float scale) {
    if (_holding || _locked) return;
    engine::Layer::setScale(std::clamp(scale, _minScale, _maxScale));
    setPosition(getPosition());
}

void PanZoomLayer::setScale(float scale, bool& changed) {
    changed = false;
    if (_holding || _locked) return;
    if (scale <= _minScale || scale >= _maxScale) return;
    engine::Layer::setScale(scale);
    changed = true;
}

void PanZoomLayer::SetPanBoundsRect(const engine::Rect& bounds) {
    _panBounds = bounds;
    if (bounds.size.width <= 0.0f || bounds.size.height <= 0.0f) return;
    // A layer of 1000 by 600 over bounds of 2000 by 800 gives max(0.75, 0.5) = 0.75, so a minimum
    // of 0.1 rises to 0.75. Larger bounds set later do not lower it again.
    const float covering =
        std::max(getContentSize().height / bounds.size.height, getContentSize().width / bounds.size.width);
    _minScale = std::max(_minScale, covering);
}

void PanZoomLayer::Holding() {
    _holding = true;
}

void PanZoomLayer::UnHolding() {
    _holding = false;
    if (_completion) {
        // The callback may ask for the next move: take it out first.
        std::function<void()> completion = std::move(_completion);
        _completion = nullptr;
        completion();
    }
    // If the callback has itself started a move, _holding is true again and the waiting move stays
    // parked until the next UnHolding().
    if (_pendingMove && !_holding) {
        engine::Action* move = _pendingMove;
        _pendingMove = nullptr;
        _completion = std::move(_pendingCompletion);
        _pendingCompletion = nullptr;
        _holding = true;
        runAction(move);
        // Gives back the retain from startMove, only after runAction has received the move.
        move->release();
    }
}

void PanZoomLayer::startMove(engine::Action* move, const engine::Vec2& target, float scale, float duration,
                             std::function<void()> callback) {
    if (getNumberOfRunningActions() > 0) {
        // Waits for the running move; a move that was already waiting is dropped with its callback.
        move->retain();
        if (_pendingMove) _pendingMove->release();
        _pendingMove = move;
        _pendingCompletion = std::move(callback);
        return;
    }
    _completion = std::move(callback);
    if (duration > 0.0f && target != getPosition()) {
        Holding();
        runAction(move);
        return;
    }
    // Being at the target already is enough to skip the animation, even when the scale differs:
    // the new scale is then set in one jump, without the limits that setScale applies.
    engine::Layer::setScale(scale);
    engine::Layer::setPosition(target);
    // Runs the callback before startMove returns.
    UnHolding();
}

void PanZoomLayer::setTouchEnabled(bool enabled) {
    engine::EventDispatcher* dispatcher = engine::Director::getInstance()->getEventDispatcher();
    if (!enabled) {
        if (_touches) {
            dispatcher->removeEventListener(_touches);
            _touches->release();
            _touches = nullptr;
        }
        return;
    }
    // A second listener would report each tap twice.
    if (_touches) return;
    _touches = engine::EventListenerTouchAllAtOnce::create();
    _touches->retain();
    _touches->onTouchesEnded = [this](const std::vector<engine::Touch*>& touches, engine::Event*) {
        onTouchesEnded(touches);
    };
    dispatcher->addEventListenerWithSceneGraphPriority(_touches, this);
}

void PanZoomLayer::onTouchesEnded(const std::vector<engine::Touch*>& touches) {
    if (touches.size() != 1) return;
    const engine::Touch* touch = touches.front();
    // A finger that travelled is a drag (the owner may page with it), not a tap.
    if (touch->getLocation().distance(touch->getStartLocation()) > kTapTravel) return;
    const engine::Vec2 local = convertToNodeSpace(touch->getLocation());
    const engine::Size size = getContentSize();
    if (local.x < 0.0f || local.y < 0.0f || local.x > size.width || local.y > size.height) return;
    const engine::Vec2 world = engine::Director::getInstance()->convertToGL(touch->getLocationInView());
    _lastTap = convertToNodeSpace(world);
    if (_tapCallback) _tapCallback(_lastTap);
}
