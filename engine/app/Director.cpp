/*
 * Drives each frame and owns the services that nodes use for actions, timers and events. A frame
 * runs the scheduler, makes a pending scene switch, draws the running scene, and then drains the
 * autorelease pool. The director also derives scale, viewport and visible design size from the
 * frame size and the requested design, and converts points between screen and world with them. One
 * instance lives for the whole process, so end() puts it back to its starting state instead of
 * destroying it.
 */
#include "engine/app/Director.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "engine/action/ActionManager.h"
#include "engine/app/Scheduler.h"
#include "engine/app/View.h"
#include "engine/base/Ref.h"
#include "engine/event/EventDispatcher.h"
#include "engine/scene/NullRenderer.h"
#include "engine/scene/Scene.h"

namespace engine {

namespace {
// Nodes made before anyone asked for the director still find it.
const bool kHostMaker = (SceneHost::setMaker([]() -> SceneHost* { return Director::getInstance(); }), true);

void releaseFreeHeapPages() {
#if defined(__GLIBC__)
    // Asks glibc to give unused heap memory back to the system, with no spare room kept at the
    // top; with other C libraries this function does nothing.
    malloc_trim(0);
#endif
}
}  // namespace

Director* Director::getInstance() {
    // Never destroyed: nodes released during static destruction still reach their director.
    static Director* instance = new Director();
    return instance;
}

Director::Director()
    : _scheduler(std::make_unique<Scheduler>()),
      _actionManager(std::make_unique<ActionManager>()),
      _eventDispatcher(std::make_unique<EventDispatcher>()),
      _renderer(std::make_unique<NullRenderer>()),
      _freeMemoryReleaser(releaseFreeHeapPages) {
    // The scheduler borrows the action manager, which the director keeps owning.
    _scheduler->setActionManager(_actionManager.get());
}

void Director::setFreeMemoryReleaser(std::function<void()> release) {
    // An empty function selects the default, so mainLoop can call the releaser without a check.
    _freeMemoryReleaser = release ? std::move(release) : std::function<void()>(releaseFreeHeapPages);
}

NodeActions& Director::getNodeActions() const {
    return *_actionManager;
}
NodeTimers& Director::getNodeTimers() const {
    return *_scheduler;
}
NodeListeners& Director::getNodeListeners() const {
    return *_eventDispatcher;
}

void Director::setFrameSize(const Size& size) {
    _frameSize = size;
    updateDesignResolution();
}

void Director::setDesignResolutionSize(float width, float height, ResolutionPolicy policy) {
    _requestedDesignSize = {width, height};
    _policy = policy;
    updateDesignResolution();
}

// Runs after a change of either size, so frame and design may be set in any order. It starts from
// the requested design, not from the last result, so repeated resizes do not add up.
void Director::updateDesignResolution() {
    const Size& design = _requestedDesignSize;
    _viewport = Rect(Vec2(), _frameSize);
    // Without usable sizes the scale stays 1, which keeps the divisions here and in convertToGL
    // away from zero.
    if (design.width <= 0.0f || design.height <= 0.0f || _frameSize.width <= 0.0f ||
        _frameSize.height <= 0.0f) {
        _designSize = design;
        _scaleX = _scaleY = 1.0f;
        return;
    }
    // Compares the aspect ratios by cross-multiplying: a 1920x1080 frame with a 640x960 design
    // gives 1843200 > 691200, so it is wide.
    const bool wide = _frameSize.width * design.height > design.width * _frameSize.height;
    if (_policy == ResolutionPolicy::FixedWidth || (_policy == ResolutionPolicy::Portrait && !wide)) {
        // The width fits exactly and the height follows: a 720x1280 frame with a 640x960 design
        // has scale 1.125 and a design height of about 1138.
        _scaleX = _scaleY = _frameSize.width / design.width;
        _designSize = {design.width, _frameSize.height / _scaleY};
    } else if (_policy == ResolutionPolicy::FixedHeight) {
        _scaleX = _scaleY = _frameSize.height / design.height;
        _designSize = {_frameSize.width / _scaleX, design.height};
    } else {
        // Keeps the design size and centres it between side bars: at 1920x1080 a 640x960 design
        // has scale 1.125, is 720 pixels wide and starts at x = 600.
        _scaleX = _scaleY = _frameSize.height / design.height;
        _designSize = design;
        const float width = design.width * _scaleX;
        _viewport = Rect((_frameSize.width - width) * 0.5f, 0.0f, width, _frameSize.height);
    }
}

Vec2 Director::convertToGL(const Vec2& screenPoint) const {
    // Screen y grows downwards and world y upwards, hence the flip. In the 1920x1080 case above,
    // the screen centre (960, 540) becomes (320, 480).
    return {(screenPoint.x - _viewport.origin.x) / _scaleX,
            _designSize.height - (screenPoint.y - _viewport.origin.y) / _scaleY};
}

Vec2 Director::convertToUI(const Vec2& worldPoint) const {
    return {worldPoint.x * _scaleX + _viewport.origin.x,
            (_designSize.height - worldPoint.y) * _scaleY + _viewport.origin.y};
}

void Director::setView(View* view) {
    assignRetained(_view, view);
}

void Director::setRenderer(std::unique_ptr<Renderer> renderer) {
    _renderer = renderer ? std::move(renderer) : std::make_unique<NullRenderer>();
}

void Director::mainLoop(float dt) {
    _deltaTime = dt;
    _scheduler->update(dt);
    // Switching here, after the update, means callbacks that ask for a new scene do not lose the
    // running one beneath them, and the new scene is drawn in this same frame.
    if (_nextScene) switchToNextScene();
    _renderer->beginFrame();
    if (_runningScene) _runningScene->visit(*_renderer, AffineTransform::identity(), false);
    _renderer->endFrame();
    // Drained after drawing, so objects autoreleased during the update last through the frame.
    AutoreleasePool::shared().drain();
    if (_releaseFreeMemory) {
        // Cleared before the call, so a request made by the releaser itself holds for the next
        // frame.
        _releaseFreeMemory = false;
        _freeMemoryReleaser();
    }
    ++_totalFrames;
}

void Director::runWithScene(Scene* scene) {
    if (!scene) return;
    // Only the first scene enters at once; later ones wait for the switch in mainLoop.
    if (_runningScene) {
        replaceScene(scene);
        return;
    }
    scene->retain();
    _runningScene = scene;
    scene->onEnter();
}

void Director::replaceScene(Scene* scene) {
    if (!scene || scene == _runningScene) return;
    assignRetained(_nextScene, scene);
}

void Director::switchToNextScene() {
    Scene* old = _runningScene;
    // The reference held by _nextScene moves over, so no retain is needed. Both pointers are
    // settled before any callback, so a replaceScene call from onExit or onEnter queues a switch
    // for the next frame.
    _runningScene = _nextScene;
    _nextScene = nullptr;
    if (old) {
        old->onExit();
        old->cleanup();
        old->release();
    }
    _runningScene->onEnter();
}

void Director::end() {
    if (_runningScene) {
        Scene* old = _runningScene;
        // Cleared first, so a scene requested from onExit or cleanup becomes pending and is
        // dropped just below.
        _runningScene = nullptr;
        old->onExit();
        old->cleanup();
        old->release();
    }
    if (_nextScene) {
        Scene* next = _nextScene;
        _nextScene = nullptr;
        // A pending scene was not entered through the switch, so it is released without onExit or
        // cleanup.
        next->release();
    }
    AutoreleasePool::shared().drain();
    _scheduler->unscheduleAll();
    _scheduler->removeAllFunctionsToBePerformedInMainThread();
    _actionManager->removeAllActions();
    _eventDispatcher->removeAllEventListeners();
    setView(nullptr);
    _renderer = std::make_unique<NullRenderer>();
    _frameSize = {640.0f, 960.0f};
    _requestedDesignSize = {640.0f, 960.0f};
    _policy = ResolutionPolicy::FixedWidth;
    // With frame and design equal, this gives scale 1 and a viewport over the whole frame.
    updateDesignResolution();
    _contentScaleFactor = 1.0f;
    _displayStats = false;
    _animationInterval = 1.0f / 60.0f;
    _deltaTime = 0.0f;
    _totalFrames = 0;
    _releaseFreeMemory = false;
    _freeMemoryReleaser = releaseFreeHeapPages;
}

}  // namespace engine
