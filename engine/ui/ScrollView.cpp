/*
 * Moves an inner container behind a clipped viewport in response to drags, the mouse wheel and
 * direct calls, and draws a scroll bar from the container's position. Immediate moves go through
 * setInnerContainerPosition, which first ends a running animation. Timed moves go through
 * scrollTo, which stores start, target and duration for a scheduled step that runs until the time
 * is up. Both clamp to the range from getMinPosition to getMaxPosition; a drag with bounce may
 * leave it, and the release springs the container back.
 */
#include "engine/ui/ScrollView.h"

#include <algorithm>

#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerMouse.h"
#include "engine/event/EventMouse.h"
#include "engine/event/Touch.h"
#include "engine/scene/Renderer.h"

namespace engine::ui {

namespace {

const char* kAutoScrollKey = "ScrollView.autoScroll";
// With y limits of -300 and 0, a bouncing drag can reach -420 or 120.
constexpr float kBounceSlack = 120.0f;
constexpr float kSpringBackTime = 0.3f;

}  // namespace

ScrollView::ScrollView() {
    _inner = Widget::create();
    addChild(_inner);
    setClippingEnabled(true);
    // The node's death removes the listener.
    auto* wheel = EventListenerMouse::create();
    wheel->onMouseScroll = [this](EventMouse* event) {
        if (onMouseScroll(event->getScroll(), event->getLocation())) event->stopPropagation();
    };
    Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(wheel, this);
}

// A scroll.y of -1 raises the container by 60 points. The result is true even when the container
// is already at its edge, so the event still stops here.
bool ScrollView::onMouseScroll(const Vec2& scroll, const Vec2& worldPoint) {
    if (!isAncestorsVisible() || !hitTest(worldPoint) || !isClippingParentContainsPoint(worldPoint)) return false;
    // Turned towards the player, the wheel brings up what lies below: the container moves up.
    if (_direction == ScrollDirection::Horizontal || scroll.y == 0.0f) return false;
    setInnerContainerPosition(_inner->getPosition() + Vec2(0.0f, -scroll.y * kWheelStep));
    return true;
}

ScrollView* ScrollView::create() {
    auto* view = new ScrollView();
    view->autorelease();
    view->setTouchEnabled(true);
    return view;
}

const Size& ScrollView::getInnerContainerSize() const {
    return _inner->getContentSize();
}

const Vec2& ScrollView::getInnerContainerPosition() const {
    return _inner->getPosition();
}

// A view 200 high with a 500 high container gives -300. Capping at 0 keeps the minimum from
// exceeding the maximum, which std::clamp requires.
Vec2 ScrollView::getMinPosition() const {
    const Size& view = getContentSize();
    const Size& inner = _inner->getContentSize();
    return {std::min(0.0f, view.width - inner.width), std::min(0.0f, view.height - inner.height)};
}

Vec2 ScrollView::getMaxPosition() const {
    return {0.0f, 0.0f};
}

Vec2 ScrollView::clampPosition(const Vec2& position, float overshoot) const {
    Vec2 lo = getMinPosition(), hi = getMaxPosition();
    return {std::clamp(position.x, lo.x - overshoot, hi.x + overshoot),
            std::clamp(position.y, lo.y - overshoot, hi.y + overshoot)};
}

void ScrollView::setContentSize(const Size& size) {
    Widget::setContentSize(size);
    // Passing the container its own size refits it: it grows if the view is now larger, and its
    // position is clamped to the new range.
    if (_inner) setInnerContainerSize(_inner->getContentSize());
}

void ScrollView::setInnerContainerSize(const Size& size) {
    const Size& view = getContentSize();
    Size old = _inner->getContentSize();
    // In a 200 high view, growing from 500 to 700 at y -300 gives y -500, so the top end stays
    // shown.
    Size fitted(std::max(size.width, view.width), std::max(size.height, view.height));
    Vec2 position = _inner->getPosition();
    // Keep the shown top edge: the container's top stays at the same distance from the view's top.
    position.y -= fitted.height - old.height;
    _inner->setContentSize(fitted);
    _inner->setPosition(clampPosition(position));
}

void ScrollView::setInnerContainerPosition(const Vec2& position) {
    // Stopped first, or the next animation step would overwrite the new position.
    stopAutoScroll();
    _inner->setPosition(clampPosition(position));
}

void ScrollView::jumpToTop() {
    setInnerContainerPosition({_inner->getPositionX(), getMinPosition().y});
}

void ScrollView::jumpToBottom() {
    setInnerContainerPosition({_inner->getPositionX(), 0.0f});
}

void ScrollView::jumpToLeft() {
    setInnerContainerPosition({0.0f, _inner->getPositionY()});
}

void ScrollView::jumpToRight() {
    setInnerContainerPosition({getMinPosition().x, _inner->getPositionY()});
}

void ScrollView::scrollToTop(float seconds) {
    scrollTo({_inner->getPositionX(), getMinPosition().y}, seconds);
}

void ScrollView::scrollToBottom(float seconds) {
    scrollTo({_inner->getPositionX(), 0.0f}, seconds);
}

void ScrollView::scrollTo(const Vec2& position, float seconds) {
    Vec2 target = clampPosition(position);
    // Handled apart because stepAutoScroll divides by the duration.
    if (seconds <= 0.0f) {
        setInnerContainerPosition(target);
        return;
    }
    // Starts from the current position, unclamped, so a spring-back begins where the drag left the
    // container.
    _autoStart = _inner->getPosition();
    _autoTarget = target;
    _autoElapsed = 0.0f;
    _autoDuration = seconds;
    _autoScrolling = true;
    schedule([this](float dt) { stepAutoScroll(dt); }, 0.0f, kAutoScrollKey);
}

void ScrollView::stepAutoScroll(float dt) {
    _autoElapsed += dt;
    float t = std::min(1.0f, _autoElapsed / _autoDuration);
    // Cubic ease-out: halfway through the time, 0.875 of the distance is covered. The cap on t
    // keeps a long frame from running past the target.
    float eased = 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
    _inner->setPosition(_autoStart + (_autoTarget - _autoStart) * eased);
    if (t >= 1.0f) stopAutoScroll();
}

void ScrollView::stopAutoScroll() {
    if (!_autoScrolling) return;
    _autoScrolling = false;
    unschedule(kAutoScrollKey);
}

void ScrollView::springBack() {
    Vec2 inside = clampPosition(_inner->getPosition());
    if (inside != _inner->getPosition()) scrollTo(inside, kSpringBackTime);
}

bool ScrollView::onTouchBegan(Touch* touch) {
    if (!Widget::onTouchBegan(touch)) return false;
    // Touching a moving view halts it; a touch the base refuses leaves the scroll running.
    stopAutoScroll();
    return true;
}

void ScrollView::onTouchMoved(Touch* touch) {
    Vec2 delta = touch->getDelta();
    if (_direction == ScrollDirection::Vertical) delta.x = 0.0f;
    if (_direction == ScrollDirection::Horizontal) delta.y = 0.0f;
    // A parent's scale or rotation is ignored: views in this game are drawn upright at scale 1.
    _inner->setPosition(clampPosition(_inner->getPosition() + delta, _bounce ? kBounceSlack : 0.0f));
    Widget::onTouchMoved(touch);
}

void ScrollView::onTouchEnded(Touch* touch) {
    // Runs before the base reports the touch, so a scroll started by the callback takes over from
    // the spring-back.
    springBack();
    Widget::onTouchEnded(touch);
}

void ScrollView::onTouchCancelled(Touch* touch) {
    springBack();
    Widget::onTouchCancelled(touch);
}

void ScrollView::draw(Renderer& renderer, const AffineTransform& transform) {
    if (!_scrollBar || getDisplayedOpacity() == 0) return;
    const Size& view = getContentSize();
    const Size& inner = _inner->getContentSize();
    const Vec2& pos = _inner->getPosition();
    Rect bar;
    if (_direction != ScrollDirection::Horizontal && inner.height > view.height) {
        // The bar takes the share of the view that the view takes of the container: 200 over 500
        // gives 80 points, with a floor of 20. At y -300 travel is 0 and the bar sits at 120, its
        // top position; at y 0 it sits at 0. The branch condition keeps the divisor above zero.
        float length = std::max(20.0f, view.height * view.height / inner.height);
        float travel = (pos.y - getMinPosition().y) / (inner.height - view.height);  // 0 at the top end
        bar = Rect(view.width - 6.0f, (view.height - length) * (1.0f - travel), 4.0f, length);
    } else if (_direction == ScrollDirection::Horizontal && inner.width > view.width) {
        float length = std::max(20.0f, view.width * view.width / inner.width);
        float travel = -pos.x / (inner.width - view.width);  // 0 at the left end
        bar = Rect((view.width - length) * travel, 2.0f, length, 4.0f);
    } else {
        return;
    }
    // The bar is drawn before the content (draw comes before children at z 0): it sits under it at the edge.
    Color4B color(255, 255, 255, static_cast<uint8_t>(110 * getDisplayedOpacity() / 255));
    renderer.drawSolidRect(this, transform, bar, color, nullptr, getGlobalZOrder());
}

}  // namespace engine::ui
