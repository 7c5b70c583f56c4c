#pragma once

#include <functional>
#include <string>

#include "engine/scene/Node.h"
#include "engine/ui/LayoutParameter.h"

namespace engine {
class EventListenerTouchOneByOne;
class ProgramState;
class Touch;
}  // namespace engine

namespace engine::ui {

// The phases a widget reports to its touch callback (the numbers are the game's button phases).
enum class TouchEventType { Began = 0, Moved = 1, Ended = 2, Cancelled = 3 };

// The base of every UI widget: a node that can take touches inside its content rectangle, carries a custom
// property string (the text hook reads it) and layout parameters (the layout pass reads them).
// A touch-enabled widget claims a first touch that starts inside it while it and its ancestors are visible
// and no clipping ancestor cuts the point away; it reports began, moved, and ended (released inside) or
// cancelled (released outside, or the touch was cancelled). Main thread only.
class Widget : public Node {
public:
    using TouchCallback = std::function<void(Ref* sender, TouchEventType type)>;

    // A plain widget, anchored at its bottom-left corner. Autoreleased.
    static Widget* create();
    ~Widget() override;

    // Starts or stops taking touches (a touch listener registered with this node's scene-graph priority).
    void setTouchEnabled(bool enabled);
    bool isTouchEnabled() const { return _touchEnabled; }
    // Whether a claimed touch is kept from the nodes below (default true); false lets touches pass through.
    void setSwallowTouches(bool swallow);
    bool isSwallowTouches() const { return _swallowTouches; }
    // Replaces the touch callback (an empty one removes it).
    void addTouchEventListener(TouchCallback callback) { _touchCallback = std::move(callback); }

    // True when `worldPoint` lies in the content rectangle (edges included).
    virtual bool hitTest(const Vec2& worldPoint) const;
    // True when this widget and every ancestor are visible.
    bool isAncestorsVisible() const;
    // True when no clipping ancestor cuts `worldPoint` away.
    bool isClippingParentContainsPoint(const Vec2& worldPoint) const;
    // Where the current or last touch began, moved to and ended (world points).
    const Vec2& getTouchBeganPosition() const { return _touchBegan; }
    const Vec2& getTouchMovePosition() const { return _touchMoved; }
    const Vec2& getTouchEndPosition() const { return _touchEnded; }

    // The custom property string of the layout file.
    void setCustomProperty(const std::string& property) { _customProperty = property; }
    const std::string& getCustomProperty() const { return _customProperty; }

    void setLayoutParameter(const LayoutParameter& parameter) { _layoutParameter = parameter; }
    const LayoutParameter& getLayoutParameter() const { return _layoutParameter; }

    // Whether children are cut to the content rectangle when drawn (and touched).
    void setClippingEnabled(bool enabled) { _clipping = enabled; }
    bool isClippingEnabled() const { return _clipping; }

    // The shader program state of what the widget draws (retained; null: the default). Pictures pass it on.
    virtual void setProgramState(ProgramState* state);
    ProgramState* getProgramState() const { return _programState; }

    void visit(Renderer& renderer, const AffineTransform& parentTransform, bool parentDirty) override;

protected:
    Widget();
    // Touch hooks for subclasses; the defaults implement the callback protocol above.
    virtual bool onTouchBegan(Touch* touch);
    virtual void onTouchMoved(Touch* touch);
    virtual void onTouchEnded(Touch* touch);
    virtual void onTouchCancelled(Touch* touch);
    // Sends `type` to the callback, keeping this widget alive meanwhile.
    void report(TouchEventType type);

private:
    bool _touchEnabled = false;
    bool _swallowTouches = true;
    bool _clipping = false;
    EventListenerTouchOneByOne* _listener = nullptr;  // retained while touch is enabled
    TouchCallback _touchCallback;
    Vec2 _touchBegan, _touchMoved, _touchEnded;
    std::string _customProperty;
    LayoutParameter _layoutParameter;
    ProgramState* _programState = nullptr;
};

}  // namespace engine::ui
