#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "engine/base/Math.h"
#include "engine/scene/SceneHost.h"

namespace engine {

class ActionManager;
class EventDispatcher;
class Renderer;
class Scene;
class Scheduler;
class View;

// How the design resolution fills the frame.
enum class ResolutionPolicy {
    // The design width is kept; the design height follows the frame's aspect ratio.
    FixedWidth,
    // The design height is kept; the design width follows the frame's aspect ratio.
    FixedHeight,
    // A portrait design: as FixedWidth while the frame is at least as tall as the design's shape; a wider
    // frame (a landscape window) shows the whole design, as high as the frame, centred between empty bars.
    Portrait,
};

// The process-wide owner of the frame: the running scene, the scheduler, the action manager, the event
// dispatcher, the renderer and the screen geometry; the host of the scene graph. Main thread only.
class Director final : public SceneHost {
public:
    // The one director, created on first use and never destroyed.
    static Director* getInstance();

    // --- Screen geometry ------------------------------------------------------------------------------
    // Size of the window or screen in pixels (640 × 960 until set).
    void setFrameSize(const Size& size);
    const Size& getFrameSize() const { return _frameSize; }
    // Sets the size of the coordinate space the game is designed in, fitted to the frame by `policy`.
    void setDesignResolutionSize(float width, float height, ResolutionPolicy policy);
    // The design size after the policy (the world's size in points).
    const Size& getWinSize() const { return _designSize; }
    // The visible part of the world, in points, and its bottom-left corner.
    Size getVisibleSize() const override { return _designSize; }
    Vec2 getVisibleOrigin() const { return Vec2{}; }
    // The part of the frame the world is drawn into (pixels, origin top-left, y down): the whole frame unless
    // the Portrait policy leaves bars beside it.
    const Rect& getViewport() const { return _viewport; }
    // Pixels per design point.
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    // Ratio of the art's pixels to points (2 for the FHD art, 1 for HD).
    void setContentScaleFactor(float factor) { _contentScaleFactor = factor; }
    float getContentScaleFactor() const override { return _contentScaleFactor; }
    // Converts a point of the frame (pixels, origin top-left, y down) to the world (points, y up).
    Vec2 convertToGL(const Vec2& screenPoint) const override;
    // Converts a world point back to the frame.
    Vec2 convertToUI(const Vec2& worldPoint) const;

    // The rendering view (window), if any; retained; borrowed on return.
    void setView(View* view);
    View* getView() const { return _view; }
    // The frame statistics overlay (kept as a flag; backends may draw it).
    void setDisplayStats(bool display) { _displayStats = display; }
    bool isDisplayingStats() const { return _displayStats; }

    // --- Frame ----------------------------------------------------------------------------------------
    // Seconds between frames the launcher aims for (1/60 by default).
    void setAnimationInterval(float seconds) { _animationInterval = seconds; }
    float getAnimationInterval() const { return _animationInterval; }
    // One frame of `dt` seconds: queued main-thread tasks, per-frame updates, timers, actions; then a pending
    // scene replacement; then visit and draw of the running scene; then the autorelease pool is drained (and
    // free memory released when asked for).
    void mainLoop(float dt);
    // The dt of the frame in progress (or the last one).
    float getDeltaTime() const { return _deltaTime; }
    uint64_t getTotalFrames() const { return _totalFrames; }

    // --- Memory ---------------------------------------------------------------------------------------
    // At the end of this frame, after the autorelease pool has freed what the frame let go of, the heap's
    // free pages go back to the system. For the close of a screen that held much (a level, its art and
    // buffers): freed memory otherwise stays resident, and the next screen's allocations dirty yet other
    // free pages, so the resident size climbs for several rounds before it levels out.
    void releaseFreeMemoryAfterFrame() { _releaseFreeMemory = true; }
    // What hands the free pages back (by default glibc's malloc_trim; nothing where there is no such call).
    // end() restores the default.
    void setFreeMemoryReleaser(std::function<void()> release);

    // --- Scenes ---------------------------------------------------------------------------------------
    // Starts the first scene at once (retained); replaces the running one if there is one.
    void runWithScene(Scene* scene);
    // Replaces the running scene at the next frame, after its updates (retained until then).
    void replaceScene(Scene* scene);
    // Borrowed; null before the first scene.
    Scene* getRunningScene() const override { return _runningScene; }

    // Stops and drops the running and pending scenes, every schedule, action, listener and queued task,
    // drains the autorelease pool, and restores the default geometry, renderer and view. Tests call it
    // between cases; a launcher calls it on quit.
    void end();

    // --- Services (borrowed, live as long as the director) --------------------------------------------
    Scheduler* getScheduler() const { return _scheduler.get(); }
    ActionManager* getActionManager() const { return _actionManager.get(); }
    EventDispatcher* getEventDispatcher() const { return _eventDispatcher.get(); }
    // Takes over `renderer`; null restores the null renderer.
    void setRenderer(std::unique_ptr<Renderer> renderer);
    Renderer* getRenderer() const override { return _renderer.get(); }

    // The same services as the scene graph sees them.
    NodeActions& getNodeActions() const override;
    NodeTimers& getNodeTimers() const override;
    NodeListeners& getNodeListeners() const override;

private:
    Director();
    ~Director() = delete;
    void updateDesignResolution();
    void switchToNextScene();

    std::unique_ptr<Scheduler> _scheduler;
    std::unique_ptr<ActionManager> _actionManager;
    std::unique_ptr<EventDispatcher> _eventDispatcher;
    std::unique_ptr<Renderer> _renderer;
    View* _view = nullptr;

    Size _frameSize{640.0f, 960.0f};
    Size _requestedDesignSize{640.0f, 960.0f};
    ResolutionPolicy _policy = ResolutionPolicy::FixedWidth;
    Size _designSize{640.0f, 960.0f};
    Rect _viewport{0.0f, 0.0f, 640.0f, 960.0f};
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _contentScaleFactor = 1.0f;
    bool _displayStats = false;

    float _animationInterval = 1.0f / 60.0f;
    float _deltaTime = 0.0f;
    uint64_t _totalFrames = 0;
    bool _releaseFreeMemory = false;
    std::function<void()> _freeMemoryReleaser;

    Scene* _runningScene = nullptr;
    Scene* _nextScene = nullptr;
};

}  // namespace engine
