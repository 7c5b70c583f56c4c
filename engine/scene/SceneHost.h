#pragma once

#include <climits>
#include <cstddef>
#include <functional>
#include <string>

#include "engine/base/Math.h"

namespace engine {

class Action;
class Node;
class Renderer;
class Scene;

// The faces of the frame's services a node hands itself to. The services sit above the scene graph (the
// action manager in engine/action, the scheduler in engine/app, the event dispatcher in engine/event) and
// implement these; a node reaches them only through its host, so the scene graph includes none of them.

// The actions of each node (ActionManager).
class NodeActions {
public:
    virtual void addAction(Action* action, Node* target, bool paused) = 0;
    virtual void removeAction(Action* action) = 0;
    virtual void removeActionByTag(int tag, const Node* target) = 0;
    virtual void removeAllActionsFromTarget(const Node* target) = 0;
    virtual Action* getActionByTag(int tag, const Node* target) const = 0;
    virtual size_t getNumberOfRunningActionsInTarget(const Node* target) const = 0;
    virtual void pauseTarget(const Node* target) = 0;
    virtual void resumeTarget(const Node* target) = 0;

protected:
    ~NodeActions() = default;
};

// The per-frame updates and timers of each target (Scheduler; targets are opaque keys).
class NodeTimers {
public:
    using Callback = std::function<void(float dt)>;
    // Repeat count meaning "until unscheduled".
    static constexpr unsigned kRepeatForever = UINT_MAX;

    virtual void scheduleUpdate(const void* target, int priority, Callback callback, bool paused) = 0;
    virtual void unscheduleUpdate(const void* target) = 0;
    virtual void schedule(Callback callback, const void* target, float interval, unsigned repeat, float delay,
                          bool paused, const std::string& key) = 0;
    virtual void unschedule(const std::string& key, const void* target) = 0;
    virtual bool isScheduled(const std::string& key, const void* target) const = 0;
    virtual void unscheduleAllForTarget(const void* target) = 0;
    virtual void pauseTarget(const void* target) = 0;
    virtual void resumeTarget(const void* target) = 0;

protected:
    ~NodeTimers() = default;
};

// The touch and key listeners tied to nodes (EventDispatcher).
class NodeListeners {
public:
    virtual void removeEventListenersForTarget(const Node* node) = 0;

protected:
    ~NodeListeners() = default;
};

// What the scene graph needs of the frame it lives in: the screen's measures, the renderer, the running
// scene and the services above. The director is the host. Main thread only.
class SceneHost {
public:
    // The host, made on first use by the maker its owner installed (the director installs its own when its
    // code is part of the program); null in a program without one.
    static SceneHost* get();
    static void setMaker(SceneHost* (*maker)());
    // The host's visible size and content scale factor; without a host, none and 1.
    static Size visibleSize();
    static float contentScaleFactor();

    // The visible part of the world, in points.
    virtual Size getVisibleSize() const = 0;
    // Ratio of the art's pixels to points.
    virtual float getContentScaleFactor() const = 0;
    // A point of the frame (pixels, origin top-left, y down) in the world (points, y up).
    virtual Vec2 convertToGL(const Vec2& screenPoint) const = 0;
    // Borrowed; never null.
    virtual Renderer* getRenderer() const = 0;
    // Borrowed; null before the first scene.
    virtual Scene* getRunningScene() const = 0;

    virtual NodeActions& getNodeActions() const = 0;
    virtual NodeTimers& getNodeTimers() const = 0;
    virtual NodeListeners& getNodeListeners() const = 0;

protected:
    ~SceneHost() = default;
};

}  // namespace engine
