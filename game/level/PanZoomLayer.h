#pragma once

#include <functional>

#include "engine/action/CallFunc.h"
#include "engine/action/MoveBy.h"
#include "engine/action/ScaleTo.h"
#include "engine/action/Sequence.h"
#include "engine/action/Spawn.h"
#include "engine/scene/Layer.h"

namespace engine {
class Action;
class EventListenerTouchAllAtOnce;
class Touch;
}  // namespace engine

// A container layer with clamped zoom and animated moves to a point at a scale; the level map of the main
// menu. Its only touch handling is a single-finger tap, reported to its owner's callback; the owner moves it.
// While an animated move runs, or while the owner has locked it, outside changes of position and scale are
// ignored. Main thread only.
class PanZoomLayer : public engine::Layer {
public:
    using TapCallback = std::function<void(const engine::Vec2& point)>;
    // The farthest a finger may travel (world points) between touching down and lifting for a tap.
    static constexpr float kTapTravel = 20.0f;

    // A layer of the visible size with anchor (0, 0) and scales 0.1 to 8 (default 1); autoreleased.
    static PanZoomLayer* create();
    ~PanZoomLayer() override;

    // A second tap at `point`; does nothing here.
    virtual void onDoubleTap(const engine::Vec2& point);
    // Moves the layer unless holding or locked.
    virtual void setPosition(const engine::Vec2& position);
    // Applies `scale` only strictly between the limits (and not while holding or locked); `changed` says
    // whether it did.
    virtual void setScale(float scale, bool& changed);
    // Applies `scale` clamped to the limits and re-applies the position, unless holding or locked.
    void setScale(float scale);

    void SetMaxScale(float scale) { _maxScale = scale; }
    void SetMinScale(float scale) { _minScale = scale; }
    void SetDefaultScale(float scale) { _defaultScale = scale; }
    float GetMaxScale() const { return _maxScale; }
    float GetMinScale() const { return _minScale; }
    float GetDefaultScale() const { return _defaultScale; }
    void SetProductFactor(float factor) { _productFactor = factor; }
    float GetProductFactor() const { return _productFactor; }
    void setLocked(bool locked) { _locked = locked; }
    bool isLocked() const { return _locked; }
    bool isHolding() const { return _holding; }

    // The area the owner pans over; the smallest scale grows so that it covers the layer.
    void SetPanBoundsRect(const engine::Rect& bounds);
    const engine::Rect& getPanBounds() const { return _panBounds; }

    // Starts holding: outside moves are ignored until UnHolding().
    void Holding();
    // Stops holding, runs the finished move's callback, then starts a move that was waiting.
    void UnHolding();

    // Moves the layer so that `point` (in its own coordinates) ends up in its middle at `scale`, over
    // `duration` seconds eased by `Ease` (rate 2: engine::EaseOut, EaseIn or EaseInOut), then calls
    // `callback`. A move asked for while one runs waits for it, replacing any other waiting move (whose
    // callback is dropped unrun). Without a duration, or already there, it happens at once.
    template <class Ease>
    void GoToAndScale(const engine::Vec2& point, float scale, float duration,
                      std::function<void()> callback) {
        const engine::Vec2 target(0.5f * getContentSize().width - point.x * scale,
                                  0.5f * getContentSize().height - point.y * scale);
        auto* spawn = engine::Spawn::create(engine::ScaleTo::create(duration, scale),
                                            engine::MoveTo::create(duration, target));
        auto* move = engine::Sequence::create(Ease::create(spawn, 2.0f),
                                              engine::CallFunc::create([this] { UnHolding(); }));
        startMove(move, target, scale, duration, std::move(callback));
    }

    // Reports single-finger taps to `callback` (empty: none), with the point in this layer's coordinates.
    void setTapCallback(TapCallback callback) { _tapCallback = std::move(callback); }
    const engine::Vec2& getLastTap() const { return _lastTap; }
    // Starts or stops taking touches (all of a phase at once).
    void setTouchEnabled(bool enabled);
    // The end of a phase of touches: a tap when exactly one finger lifts inside the layer, near where it
    // touched down.
    void onTouchesEnded(const std::vector<engine::Touch*>& touches);

protected:
    PanZoomLayer() = default;
    bool init();

private:
    void startMove(engine::Action* move, const engine::Vec2& target, float scale, float duration,
                   std::function<void()> callback);

    float _minScale = 0.1f;
    float _maxScale = 8.0f;
    float _defaultScale = 1.0f;
    float _productFactor = 1.0f;
    engine::Rect _panBounds;
    bool _holding = false;
    bool _locked = false;
    std::function<void()> _completion;
    engine::Action* _pendingMove = nullptr;  // retained
    std::function<void()> _pendingCompletion;
    TapCallback _tapCallback;
    engine::Vec2 _lastTap;
    engine::EventListenerTouchAllAtOnce* _touches = nullptr;  // retained while enabled
};
