#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Action;
class Renderer;

// An element of the scene graph. A node is placed in its parent by position, anchor point, scale and a
// clockwise rotation in degrees, and draws its children in order of local z-order (equal orders in order of
// arrival): children below zero first, then itself, then the rest. A parent holds one reference to each
// child. Main thread only.
class Node : public Ref {
public:
    static constexpr int kInvalidTag = -1;

    // An empty node; autoreleased.
    static Node* create();
    ~Node() override;

    // --- Geometry -------------------------------------------------------------------------------------
    void setPosition(const Vec2& position);
    void setPosition(float x, float y) { setPosition(Vec2{x, y}); }
    const Vec2& getPosition() const { return _position; }
    void setPositionX(float x) { setPosition(Vec2{x, _position.y}); }
    void setPositionY(float y) { setPosition(Vec2{_position.x, y}); }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }

    // Anchor point in units of the content size: (0, 0) bottom-left, (0.5, 0.5) centre.
    virtual void setAnchorPoint(const Vec2& anchor);
    const Vec2& getAnchorPoint() const { return _anchorPoint; }
    // The anchor point in points of the content.
    const Vec2& getAnchorPointInPoints() const { return _anchorPointInPoints; }
    // When set, the position places the bottom-left corner, whatever the anchor (scenes and layers).
    void setIgnoreAnchorPointForPosition(bool ignore);
    bool isIgnoreAnchorPointForPosition() const { return _ignoreAnchorPointForPosition; }

    virtual void setContentSize(const Size& size);
    const Size& getContentSize() const { return _contentSize; }

    void setScale(float scale) { setScale(scale, scale); }
    void setScale(float scaleX, float scaleY);
    void setScaleX(float scaleX) { setScale(scaleX, _scaleY); }
    void setScaleY(float scaleY) { setScale(_scaleX, scaleY); }
    // The x scale (the scale of a uniformly scaled node).
    float getScale() const { return _scaleX; }
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }

    // Rotation in degrees, clockwise.
    void setRotation(float degrees);
    float getRotation() const { return _rotation; }

    // The content rectangle in the parent's coordinates (axis-aligned bounds after the transform).
    Rect getBoundingBox() const;

    // --- Transforms and conversions -------------------------------------------------------------------
    // Maps node coordinates to the parent's. Cached; recomputed only after a change.
    const AffineTransform& getNodeToParentTransform() const;
    AffineTransform getParentToNodeTransform() const;
    // Maps node coordinates to the coordinates of the root of its tree (the scene's world).
    AffineTransform getNodeToWorldTransform() const;
    AffineTransform getWorldToNodeTransform() const;
    Vec2 convertToNodeSpace(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpace(const Vec2& nodePoint) const;
    // As above, with node coordinates measured from the anchor point.
    Vec2 convertToNodeSpaceAR(const Vec2& worldPoint) const;
    Vec2 convertToWorldSpaceAR(const Vec2& nodePoint) const;

    // --- Appearance -----------------------------------------------------------------------------------
    virtual void setVisible(bool visible) { _visible = visible; }
    bool isVisible() const { return _visible; }

    // Opacity 0-255. The displayed opacity also carries the parents' when they cascade.
    virtual void setOpacity(uint8_t opacity);
    uint8_t getOpacity() const { return _realOpacity; }
    uint8_t getDisplayedOpacity() const { return _displayedOpacity; }
    // Recomputes the displayed opacity from the parent's displayed opacity (and passes it on when cascading).
    virtual void updateDisplayedOpacity(uint8_t parentOpacity);
    void setCascadeOpacityEnabled(bool enabled);
    bool isCascadeOpacityEnabled() const { return _cascadeOpacityEnabled; }

    virtual void setColor(const Color3B& color);
    const Color3B& getColor() const { return _realColor; }
    const Color3B& getDisplayedColor() const { return _displayedColor; }
    virtual void updateDisplayedColor(const Color3B& parentColor);
    void setCascadeColorEnabled(bool enabled);
    bool isCascadeColorEnabled() const { return _cascadeColorEnabled; }

    // --- Identity -------------------------------------------------------------------------------------
    void setTag(int tag) { _tag = tag; }
    int getTag() const { return _tag; }
    void setName(const std::string& name) { _name = name; }
    const std::string& getName() const { return _name; }
    // Holds one reference to `object` until replaced or the node dies; null clears it.
    void setUserObject(Ref* object) { assignRetained(_userObject, object); }
    // Borrowed.
    Ref* getUserObject() const { return _userObject; }
    // An untyped pointer the node neither owns nor reads.
    void setUserData(void* data) { _userData = data; }
    void* getUserData() const { return _userData; }

    // --- Children -------------------------------------------------------------------------------------
    // Adds `child` (retained) at the end of the order among equal local z-orders. A child that already
    // has a parent, or this node itself, is refused (logged).
    void addChild(Node* child);
    void addChild(Node* child, int localZOrder);
    void addChild(Node* child, int localZOrder, int tag);
    void addChild(Node* child, int localZOrder, const std::string& name);
    // Detaches `child` (and releases it). With `cleanup`, its actions and schedules stop, recursively.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeChildByName(const std::string& name, bool cleanup = true);
    void removeAllChildren() { removeAllChildrenWithCleanup(true); }
    void removeAllChildrenWithCleanup(bool cleanup);
    // Detaches this node from its parent; the parent's reference is dropped, so keep one if needed.
    void removeFromParent() { removeFromParentAndCleanup(true); }
    void removeFromParentAndCleanup(bool cleanup);

    // The direct child with this name / tag (the first in child order); borrowed, null when absent.
    Node* getChildByName(const std::string& name) const;
    Node* getChildByTag(int tag) const;
    template <typename T>
    T* getChildByName(const std::string& name) const {
        return dynamic_cast<T*>(getChildByName(name));
    }
    // Children in their current order (sorted by the next visit or `sortAllChildren`); borrowed.
    const std::vector<Node*>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    Node* getParent() const { return _parent; }

    // Calls `callback` for the nodes whose names match `pattern` until it returns true (stop).
    // "name" or "a/b" matches direct children (then their children) component by component;
    // "//name" searches all descendants: first the direct children, then below each child in order.
    // Each component is a regular expression matched against the whole name ("//.+" visits every named
    // descendant); a component without regex characters is compared as plain text.
    void enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const;

    // Local z-order: lower draws first. Changing it moves the node after its equals.
    virtual void setLocalZOrder(int z);
    int getLocalZOrder() const { return _localZOrder; }
    // Global z-order: orders drawing (and touch priority) across the whole scene; 0 keeps tree order.
    void setGlobalZOrder(float z) { _globalZOrder = z; }
    float getGlobalZOrder() const { return _globalZOrder; }
    // Moves `child` to a new local z-order.
    void reorderChild(Node* child, int localZOrder);
    // Sorts the children now if their order changed.
    void sortAllChildren();
    // Increases with every arrival or z-order change; ties between equal local z-orders go by it.
    uint64_t getOrderOfArrival() const { return _orderOfArrival; }

    // --- Life cycle -----------------------------------------------------------------------------------
    // Called when the node becomes part of the running scene; resumes its actions and schedules.
    virtual void onEnter();
    // Called when the node leaves the running scene; pauses its actions and schedules.
    virtual void onExit();
    bool isRunning() const { return _running; }
    // Stops actions and schedules of this node and all its descendants.
    virtual void cleanup();
    // Pauses / resumes this node's actions and schedules.
    void pause();
    void resume();

    // --- Actions --------------------------------------------------------------------------------------
    // Starts `action` on this node (the action manager retains it); returns it (borrowed).
    Action* runAction(Action* action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    // The first running action with this tag; borrowed, null when none.
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- Schedules ------------------------------------------------------------------------------------
    // Calls `update(dt)` every frame, at priority 0 (or the given one; lower runs first).
    void scheduleUpdate() { scheduleUpdateWithPriority(0); }
    void scheduleUpdateWithPriority(int priority);
    void unscheduleUpdate();
    // Per-frame hook of `scheduleUpdate`.
    virtual void update(float dt);
    // Calls `callback` every `interval` seconds (every frame when 0) under `key` until unscheduled.
    void schedule(std::function<void(float)> callback, float interval, const std::string& key);
    // The same, `repeat + 1` times, first after `delay` seconds.
    void schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                  const std::string& key);
    // Calls `callback` once after `delay` seconds.
    void scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key);
    void unschedule(const std::string& key);
    bool isScheduled(const std::string& key) const;
    // Removes the update and every timer of this node.
    void unscheduleAllCallbacks();

    // --- Drawing --------------------------------------------------------------------------------------
    // Draws this subtree: updates the cached world transform when this node or a parent changed, sorts the
    // children if needed, then draws children below zero, itself and the rest. Skipped when invisible.
    virtual void visit(Renderer& renderer, const AffineTransform& parentTransform, bool parentDirty);
    // Draws this node alone with its node-to-world transform. The plain node draws nothing.
    virtual void draw(Renderer& renderer, const AffineTransform& transform);
    // The node-to-world transform computed by the last visit.
    const AffineTransform& getModelViewTransform() const { return _modelViewTransform; }

protected:
    Node();
    // Marks the cached transforms stale after a change of geometry.
    void markTransformDirty();

private:
    void insertChild(Node* child, int localZOrder);
    void detachChild(Node* child, size_t index, bool cleanup);

    Vec2 _position;
    Vec2 _anchorPoint;
    Vec2 _anchorPointInPoints;
    Size _contentSize;
    float _scaleX = 1.0f;
    float _scaleY = 1.0f;
    float _rotation = 0.0f;
    bool _ignoreAnchorPointForPosition = false;

    mutable AffineTransform _transform;
    mutable AffineTransform _inverse;
    mutable bool _transformDirty = true;
    mutable bool _inverseDirty = true;
    bool _transformUpdated = true;  // the cached world transform needs recomputing at the next visit
    AffineTransform _modelViewTransform;

    bool _visible = true;
    uint8_t _realOpacity = 255;
    uint8_t _displayedOpacity = 255;
    Color3B _realColor;
    Color3B _displayedColor;
    bool _cascadeOpacityEnabled = false;
    bool _cascadeColorEnabled = false;

    int _tag = kInvalidTag;
    std::string _name;
    Ref* _userObject = nullptr;
    void* _userData = nullptr;

    Node* _parent = nullptr;
    std::vector<Node*> _children;
    bool _reorderChildDirty = false;
    int _localZOrder = 0;
    float _globalZOrder = 0.0f;
    uint64_t _orderOfArrival = 0;

    bool _running = false;
};

}  // namespace engine
