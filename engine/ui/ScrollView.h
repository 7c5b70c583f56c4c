#pragma once

#include "engine/ui/Widget.h"

namespace engine::ui {

// Which way a scroll view scrolls.
enum class ScrollDirection { Vertical, Horizontal, Both };

// A clipped viewport onto a larger inner container. Dragging inside it moves the container, never past its
// edges (with bounce, a drag may overshoot and springs back on release); `scrollTo` moves it over time with
// an ease-out, `jumpTo` at once. The mouse wheel over a shown vertical view scrolls it by `kWheelStep` points
// a notch (pages that snap, such as a horizontal list, are left to their drag). The container's position is its bottom-left corner in the view: x runs
// from view width − inner width (right end) to 0 (left end), y from view height − inner height (top end
// shown) to 0 (bottom end shown). Add scrolled content to `getInnerContainer()`. Main thread only.
class ScrollView : public Widget {
public:
    // Seconds of `scrollTo` when no time is given.
    static constexpr float kDefaultScrollTime = 1.0f;
    // Points the content moves for one notch of the mouse wheel.
    static constexpr float kWheelStep = 60.0f;

    // A touch-enabled vertical scroll view with clipping and a scroll bar. Autoreleased.
    static ScrollView* create();

    // The container of the scrolled content (borrowed; a child of the view).
    Widget* getInnerContainer() const { return _inner; }
    // At least the view's size; the top-left corner of what is shown stays where it was, within the edges.
    void setInnerContainerSize(const Size& size);
    const Size& getInnerContainerSize() const;
    // Moves the container at once (clamped to the edges) and stops any scrolling in progress.
    void setInnerContainerPosition(const Vec2& position);
    const Vec2& getInnerContainerPosition() const;

    void setDirection(ScrollDirection direction) { _direction = direction; }
    ScrollDirection getDirection() const { return _direction; }
    void setBounceEnabled(bool enabled) { _bounce = enabled; }
    bool isBounceEnabled() const { return _bounce; }
    void setScrollBarEnabled(bool enabled) { _scrollBar = enabled; }
    bool isScrollBarEnabled() const { return _scrollBar; }

    // Moves the container to `position` (clamped) over `seconds`, easing out; 0 seconds jumps.
    void scrollTo(const Vec2& position, float seconds);
    void jumpTo(const Vec2& position) { setInnerContainerPosition(position); }
    // Shows the top, bottom, left or right end.
    void jumpToTop();
    void jumpToBottom();
    void jumpToLeft();
    void jumpToRight();
    void scrollToTop(float seconds);
    void scrollToBottom(float seconds);
    // True while a `scrollTo` or a spring-back is under way.
    bool isAutoScrolling() const { return _autoScrolling; }
    // The container position range: (min x, min y) and (max x, max y).
    Vec2 getMinPosition() const;
    Vec2 getMaxPosition() const;

    // The view's size; the container grows to at least this size.
    void setContentSize(const Size& size) override;
    void draw(Renderer& renderer, const AffineTransform& transform) override;

protected:
    ScrollView();
    bool onTouchBegan(Touch* touch) override;
    void onTouchMoved(Touch* touch) override;
    void onTouchEnded(Touch* touch) override;
    void onTouchCancelled(Touch* touch) override;
    // Keeps `position` inside the edges (with `overshoot` points of slack for bounce).
    Vec2 clampPosition(const Vec2& position, float overshoot = 0.0f) const;
    // A wheel turn at `worldPoint`: true when it lies over a vertical view, which then scrolls (within its
    // edges).
    bool onMouseScroll(const Vec2& scroll, const Vec2& worldPoint);

private:
    void stepAutoScroll(float dt);
    void stopAutoScroll();
    void springBack();

    Widget* _inner = nullptr;
    ScrollDirection _direction = ScrollDirection::Vertical;
    bool _bounce = false;
    bool _scrollBar = true;
    bool _autoScrolling = false;
    float _autoElapsed = 0.0f;
    float _autoDuration = 0.0f;
    Vec2 _autoStart, _autoTarget;
};

}  // namespace engine::ui
