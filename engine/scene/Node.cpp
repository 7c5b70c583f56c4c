/*
 * Keeps a tree of retained nodes with cached matrices, inherited opacity and colour, and an
 * entered or exited state, and forwards actions and timers to the current SceneHost. Geometry
 * setters only mark matrices stale; they are rebuilt on demand, and visit carries the change down
 * while drawing in z order. Adding to a running node enters the child, and detaching it exits it
 * before the link is cut. Without a host, actions and timers are skipped and the tree itself still
 * works.
 */
#include "engine/scene/Node.h"

#include <algorithm>
#include <regex>

#include "engine/base/Log.h"
#include "engine/scene/SceneHost.h"

namespace engine {

namespace {

// One unlocked counter serves all nodes, so arrival numbers are unique and can break ties between
// siblings of equal z.
uint64_t nextOrderOfArrival() {
    static uint64_t counter = 0;
    return ++counter;
}

// One component of a search pattern: plain text compared directly, anything else a whole-name regex.
class NameMatcher {
public:
    explicit NameMatcher(const std::string& text) : _text(text) {
        // Any of these characters makes the name a regex, even if meant literally: "a.b" also
        // matches "axb". Bad syntax throws std::regex_error, which enumerateChildren catches.
        _plain = text.find_first_of(".[]{}()*+?^$|\\") == std::string::npos;
        if (!_plain) _regex = std::regex(text);
    }
    bool matches(const std::string& name) const {
        return _plain ? name == _text : std::regex_match(name, _regex);
    }

private:
    std::string _text;
    bool _plain;
    std::regex _regex;
};

using Matchers = std::vector<NameMatcher>;

// Matches the components from `index` on against the children of `node`, level by level.
bool matchPath(const Node* node, const Matchers& matchers, size_t index,
               const std::function<bool(Node*)>& cb) {
    // A true result means the callback asked to stop, and it passes up through all levels. There
    // is always a matcher at index, because enumerateChildren refuses empty patterns.
    const auto& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        Node* child = children[i];
        if (!matchers[index].matches(child->getName())) continue;
        if (index + 1 == matchers.size()) {
            if (cb(child)) return true;
        } else if (matchPath(child, matchers, index + 1, cb)) {
            return true;
        }
    }
    return false;
}

// Direct children first, then the subtree of each child in order.
bool matchRecursive(const Node* node, const Matchers& matchers, const std::function<bool(Node*)>& cb) {
    // The whole path restarts at component 0 on each level, so with "//a/b" a match starting at
    // this node's children is reported before deeper ones.
    if (matchPath(node, matchers, 0, cb)) return true;
    const auto& children = node->getChildren();
    for (size_t i = 0; i < children.size(); ++i) {
        if (matchRecursive(children[i], matchers, cb)) return true;
    }
    return false;
}

}  // namespace

Node* Node::create() {
    Node* node = new Node();
    node->autorelease();
    return node;
}

Node::Node() : _orderOfArrival(nextOrderOfArrival()) {}

Node::~Node() {
    // Listeners, actions and timers know this node by raw pointer, so they must be dropped before
    // its memory goes.
    if (SceneHost* host = SceneHost::get()) {
        host->getNodeListeners().removeEventListenersForTarget(this);
        host->getNodeActions().removeAllActionsFromTarget(this);
        host->getNodeTimers().unscheduleAllForTarget(this);
    }
    for (Node* child : _children) {
        // A child retained elsewhere lives on as a root, so its parent pointer must not dangle.
        child->_parent = nullptr;
        child->release();
    }
    if (_userObject) _userObject->release();
}

void Node::markTransformDirty() {
    // Three readers clear these flags separately: getNodeToParentTransform,
    // getParentToNodeTransform and visit. One flag would let the first reader hide the change from
    // the others.
    _transformDirty = true;
    _inverseDirty = true;
    _transformUpdated = true;
}

void Node::setPosition(const Vec2& position) {
    if (_position == position) return;
    _position = position;
    markTransformDirty();
}

void Node::setAnchorPoint(const Vec2& anchor) {
    if (_anchorPoint == anchor) return;
    _anchorPoint = anchor;
    // Derived from size and fraction, so setContentSize recomputes it too: 200 by 100 with anchor
    // 0.5, 0.5 gives 100, 50.
    _anchorPointInPoints = {_contentSize.width * anchor.x, _contentSize.height * anchor.y};
    markTransformDirty();
}

void Node::setIgnoreAnchorPointForPosition(bool ignore) {
    if (_ignoreAnchorPointForPosition == ignore) return;
    _ignoreAnchorPointForPosition = ignore;
    markTransformDirty();
}

void Node::setContentSize(const Size& size) {
    if (_contentSize == size) return;
    _contentSize = size;
    _anchorPointInPoints = {size.width * _anchorPoint.x, size.height * _anchorPoint.y};
    markTransformDirty();
}

void Node::setScale(float scaleX, float scaleY) {
    if (_scaleX == scaleX && _scaleY == scaleY) return;
    _scaleX = scaleX;
    _scaleY = scaleY;
    markTransformDirty();
}

void Node::setRotation(float degrees) {
    if (_rotation == degrees) return;
    _rotation = degrees;
    markTransformDirty();
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().apply(Rect{0.0f, 0.0f, _contentSize.width, _contentSize.height});
}

const AffineTransform& Node::getNodeToParentTransform() const {
    if (_transformDirty) {
        // Scale, then rotate clockwise, both about the anchor point, which lands on the position.
        float radians = degreesToRadians(_rotation);
        // Zero rotation keeps exact values. At 90 degrees and scale 1, a and d are about 0, b is
        // -1 and c is 1, so point 1, 0 maps to 0, -1, a clockwise turn.
        float c = _rotation == 0.0f ? 1.0f : std::cos(radians);
        float s = _rotation == 0.0f ? 0.0f : std::sin(radians);
        AffineTransform& t = _transform;
        t.a = c * _scaleX;
        t.b = -s * _scaleX;
        t.c = s * _scaleY;
        t.d = c * _scaleY;
        Vec2 anchor = _anchorPointInPoints;
        Vec2 position = _position;
        if (_ignoreAnchorPointForPosition) position += Vec2{anchor.x * _scaleX, anchor.y * _scaleY};
        // Solves for the offset that puts the transformed anchor on the position: with scale 2, no
        // rotation, anchor 50 and position 120, tx is 120 - 2 * 50 = 20.
        t.tx = position.x - (t.a * anchor.x + t.c * anchor.y);
        t.ty = position.y - (t.b * anchor.x + t.d * anchor.y);
        _transformDirty = false;
    }
    return _transform;
}

AffineTransform Node::getParentToNodeTransform() const {
    if (_inverseDirty) {
        _inverse = getNodeToParentTransform().inverted();
        _inverseDirty = false;
    }
    return _inverse;
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Walks to the root on each call, because _modelViewTransform is only as fresh as the last
    // visit. This node's matrix applies first, then each ancestor's outwards.
    for (const Node* p = _parent; p; p = p->_parent) t = t.then(p->getNodeToParentTransform());
    return t;
}

AffineTransform Node::getWorldToNodeTransform() const {
    return getNodeToWorldTransform().inverted();
}

Vec2 Node::convertToNodeSpace(const Vec2& worldPoint) const {
    return getWorldToNodeTransform().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(const Vec2& nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Vec2 Node::convertToNodeSpaceAR(const Vec2& worldPoint) const {
    // Moves the origin to the anchor: with the anchor at 50, 20, node point 60, 20 becomes 10, 0.
    // convertToWorldSpaceAR adds the offset back before transforming.
    return convertToNodeSpace(worldPoint) - _anchorPointInPoints;
}

Vec2 Node::convertToWorldSpaceAR(const Vec2& nodePoint) const {
    return convertToWorldSpace(nodePoint + _anchorPointInPoints);
}

void Node::setOpacity(uint8_t opacity) {
    _realOpacity = opacity;
    updateDisplayedOpacity(_parent && _parent->_cascadeOpacityEnabled ? _parent->_displayedOpacity : 255);
}

void Node::updateDisplayedOpacity(uint8_t parentOpacity) {
    // The product is an int, so it cannot overflow the byte, and division rounds down: 128 under
    // 128 gives 16384 / 255 = 64. _realOpacity stays untouched, so recomputing does not drift.
    _displayedOpacity = static_cast<uint8_t>(_realOpacity * parentOpacity / 255);
    if (!_cascadeOpacityEnabled) return;
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->updateDisplayedOpacity(_displayedOpacity);
}

void Node::setCascadeOpacityEnabled(bool enabled) {
    if (_cascadeOpacityEnabled == enabled) return;
    _cascadeOpacityEnabled = enabled;
    // Turning the cascade on pushes this node's value into the children; turning it off gives them
    // 255, as if they had no parent.
    if (enabled) {
        setOpacity(_realOpacity);
    } else {
        for (size_t i = 0; i < _children.size(); ++i) _children[i]->updateDisplayedOpacity(255);
    }
}

void Node::setColor(const Color3B& color) {
    _realColor = color;
    updateDisplayedColor(_parent && _parent->_cascadeColorEnabled ? _parent->_displayedColor
                                                                  : Color3B::white());
}

void Node::updateDisplayedColor(const Color3B& parentColor) {
    _displayedColor = {static_cast<uint8_t>(_realColor.r * parentColor.r / 255),
                       static_cast<uint8_t>(_realColor.g * parentColor.g / 255),
                       static_cast<uint8_t>(_realColor.b * parentColor.b / 255)};
    if (!_cascadeColorEnabled) return;
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->updateDisplayedColor(_displayedColor);
}

void Node::setCascadeColorEnabled(bool enabled) {
    if (_cascadeColorEnabled == enabled) return;
    _cascadeColorEnabled = enabled;
    if (enabled) {
        setColor(_realColor);
    } else {
        for (size_t i = 0; i < _children.size(); ++i) _children[i]->updateDisplayedColor(Color3B::white());
    }
}

void Node::addChild(Node* child) {
    addChild(child, child ? child->_localZOrder : 0);
}

void Node::addChild(Node* child, int localZOrder) {
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, int tag) {
    if (child && !child->_parent) child->_tag = tag;
    insertChild(child, localZOrder);
}

void Node::addChild(Node* child, int localZOrder, const std::string& name) {
    if (child && !child->_parent) child->_name = name;
    insertChild(child, localZOrder);
}

void Node::insertChild(Node* child, int localZOrder) {
    if (!child) {
        log("Node::addChild: null child");
        return;
    }
    if (child->_parent) {
        log("Node::addChild: '%s' already has a parent", child->_name.c_str());
        return;
    }
    // Starting at this node also refuses adding a node to itself. A cycle would make the parent
    // walks and recursive visits endless.
    for (const Node* p = this; p; p = p->_parent) {
        if (p == child) {
            log("Node::addChild: '%s' would become its own descendant", child->_name.c_str());
            return;
        }
    }
    // Retain, links and inherited values come before onEnter, so code there sees the child fully
    // in place. onEnter is last because it may change the tree again.
    child->retain();
    _children.push_back(child);
    child->_parent = this;
    child->_localZOrder = localZOrder;
    child->_orderOfArrival = nextOrderOfArrival();
    // The cached world matrix belongs to the old place, so the next visit must rebuild it even if
    // nothing moved.
    child->_transformUpdated = true;
    _reorderChildDirty = true;
    child->updateDisplayedOpacity(_cascadeOpacityEnabled ? _displayedOpacity : 255);
    child->updateDisplayedColor(_cascadeColorEnabled ? _displayedColor : Color3B::white());
    if (_running) child->onEnter();
}

void Node::removeChild(Node* child, bool cleanup) {
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return;
    detachChild(child, static_cast<size_t>(it - _children.begin()), cleanup);
}

// The order is exit, cleanup, unlink, release. Exit and cleanup can run code that edits _children,
// so the index is checked again, and a child already gone is not released twice.
void Node::detachChild(Node* child, size_t index, bool cleanup) {
    if (_running && child->_running) {
        // onExit may change the child list; find the child again afterwards.
        child->onExit();
        auto it = std::find(_children.begin(), _children.end(), child);
        if (it == _children.end()) return;
        index = static_cast<size_t>(it - _children.begin());
    }
    if (cleanup) child->cleanup();
    if (index >= _children.size() || _children[index] != child) {
        auto it = std::find(_children.begin(), _children.end(), child);
        if (it == _children.end()) return;
        index = static_cast<size_t>(it - _children.begin());
    }
    _children.erase(_children.begin() + static_cast<std::ptrdiff_t>(index));
    child->_parent = nullptr;
    // Done before release, which may destroy the child.
    child->updateDisplayedOpacity(255);
    child->updateDisplayedColor(Color3B::white());
    child->release();
}

void Node::removeChildByTag(int tag, bool cleanup) {
    if (Node* child = getChildByTag(tag)) removeChild(child, cleanup);
}

void Node::removeChildByName(const std::string& name, bool cleanup) {
    if (Node* child = getChildByName(name)) removeChild(child, cleanup);
}

void Node::removeAllChildrenWithCleanup(bool cleanup) {
    std::vector<Node*> children;
    // Emptying the list first keeps callbacks from disturbing the loop: a removeChild from onExit
    // finds nothing, so there is no second release. Children added meanwhile stay in the new list.
    children.swap(_children);
    for (Node* child : children) {
        if (_running && child->_running) child->onExit();
        if (cleanup) child->cleanup();
        child->_parent = nullptr;
        child->release();
    }
}

void Node::removeFromParentAndCleanup(bool cleanup) {
    if (_parent) _parent->removeChild(this, cleanup);
}

Node* Node::getChildByName(const std::string& name) const {
    for (Node* child : _children) {
        if (child->_name == name) return child;
    }
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    for (Node* child : _children) {
        if (child->_tag == tag) return child;
    }
    return nullptr;
}

void Node::enumerateChildren(const std::string& pattern, const std::function<bool(Node*)>& callback) const {
    bool recursive = pattern.compare(0, 2, "//") == 0;
    std::string rest = recursive ? pattern.substr(2) : pattern;
    Matchers matchers;
    size_t start = 0;
    // The bound includes rest.size() so an empty pattern or trailing slash reaches the empty
    // check: "a/" gets start 2 at size 2 and returns. For "a/b" start goes 0, 2, 4 and two
    // matchers result.
    while (start <= rest.size()) {
        size_t slash = rest.find('/', start);
        if (slash == std::string::npos) slash = rest.size();
        if (slash == start) return;  // empty component: matches nothing
        try {
            matchers.emplace_back(rest.substr(start, slash - start));
        } catch (const std::regex_error&) {
            log("Node::enumerateChildren: bad pattern '%s'", pattern.c_str());
            return;
        }
        start = slash + 1;
    }
    if (recursive) {
        matchRecursive(this, matchers, callback);
    } else {
        matchPath(this, matchers, 0, callback);
    }
}

void Node::setLocalZOrder(int z) {
    if (_localZOrder == z) return;
    _localZOrder = z;
    // The new number places the node after siblings already at that z; setting an unchanged z
    // keeps its place.
    _orderOfArrival = nextOrderOfArrival();
    if (_parent) _parent->_reorderChildDirty = true;
}

void Node::reorderChild(Node* child, int localZOrder) {
    if (child && child->_parent == this) child->setLocalZOrder(localZOrder);
}

void Node::sortAllChildren() {
    if (!_reorderChildDirty) return;
    // std::sort is not stable, so unique arrival numbers settle equal z values. visit needs the
    // negative ones first.
    std::sort(_children.begin(), _children.end(), [](const Node* l, const Node* r) {
        return l->_localZOrder != r->_localZOrder ? l->_localZOrder < r->_localZOrder
                                                  : l->_orderOfArrival < r->_orderOfArrival;
    });
    _reorderChildDirty = false;
}

void Node::onEnter() {
    // Set before the loop so that insertChild enters children added during it; the _running test
    // then prevents a second onEnter. Timers and actions resume after the children have entered.
    _running = true;
    for (size_t i = 0; i < _children.size(); ++i) {
        if (!_children[i]->_running) _children[i]->onEnter();
    }
    resume();
}

void Node::onExit() {
    _running = false;
    pause();
    for (size_t i = 0; i < _children.size(); ++i) {
        if (_children[i]->_running) _children[i]->onExit();
    }
}

void Node::cleanup() {
    // Covers the whole subtree, but leaves event listeners and child links in place.
    stopAllActions();
    unscheduleAllCallbacks();
    for (size_t i = 0; i < _children.size(); ++i) _children[i]->cleanup();
}

void Node::pause() {
    if (SceneHost* host = SceneHost::get()) {
        host->getNodeTimers().pauseTarget(this);
        host->getNodeActions().pauseTarget(this);
    }
}

void Node::resume() {
    if (SceneHost* host = SceneHost::get()) {
        host->getNodeTimers().resumeTarget(this);
        host->getNodeActions().resumeTarget(this);
    }
}

Action* Node::runAction(Action* action) {
    if (!action) return nullptr;
    // The action starts paused while the node is not running, and onEnter resumes it. Without a
    // host it is returned unstarted.
    if (SceneHost* host = SceneHost::get()) host->getNodeActions().addAction(action, this, !_running);
    return action;
}

void Node::stopAllActions() {
    if (SceneHost* host = SceneHost::get()) host->getNodeActions().removeAllActionsFromTarget(this);
}

void Node::stopAction(Action* action) {
    if (SceneHost* host = SceneHost::get()) host->getNodeActions().removeAction(action);
}

void Node::stopActionByTag(int tag) {
    if (SceneHost* host = SceneHost::get()) host->getNodeActions().removeActionByTag(tag, this);
}

Action* Node::getActionByTag(int tag) const {
    SceneHost* host = SceneHost::get();
    return host ? host->getNodeActions().getActionByTag(tag, this) : nullptr;
}

size_t Node::getNumberOfRunningActions() const {
    SceneHost* host = SceneHost::get();
    return host ? host->getNodeActions().getNumberOfRunningActionsInTarget(this) : 0;
}

void Node::scheduleUpdateWithPriority(int priority) {
    // The lambda holds a bare this, so it relies on the destructor unscheduling the node.
    if (SceneHost* host = SceneHost::get())
        host->getNodeTimers().scheduleUpdate(this, priority, [this](float dt) { update(dt); }, !_running);
}

void Node::unscheduleUpdate() {
    if (SceneHost* host = SceneHost::get()) host->getNodeTimers().unscheduleUpdate(this);
}

void Node::update(float) {}

void Node::schedule(std::function<void(float)> callback, float interval, const std::string& key) {
    schedule(std::move(callback), interval, NodeTimers::kRepeatForever, 0.0f, key);
}

void Node::schedule(std::function<void(float)> callback, float interval, unsigned repeat, float delay,
                    const std::string& key) {
    if (SceneHost* host = SceneHost::get())
        host->getNodeTimers().schedule(std::move(callback), this, interval, repeat, delay, !_running, key);
}

void Node::scheduleOnce(std::function<void(float)> callback, float delay, const std::string& key) {
    schedule(std::move(callback), 0.0f, 0, delay, key);
}

void Node::unschedule(const std::string& key) {
    if (SceneHost* host = SceneHost::get()) host->getNodeTimers().unschedule(key, this);
}

bool Node::isScheduled(const std::string& key) const {
    SceneHost* host = SceneHost::get();
    return host && host->getNodeTimers().isScheduled(key, this);
}

void Node::unscheduleAllCallbacks() {
    if (SceneHost* host = SceneHost::get()) host->getNodeTimers().unscheduleAllForTarget(this);
}

void Node::visit(Renderer& renderer, const AffineTransform& parentTransform, bool parentDirty) {
    // A moved ancestor makes this node's cached matrix stale though its own did not change, so the
    // flag is handed down.
    bool dirty = parentDirty || _transformUpdated;
    if (!_visible) {
        // Remember the missed change for when the node shows again.
        _transformUpdated = dirty;
        return;
    }
    if (dirty) _modelViewTransform = getNodeToParentTransform().then(parentTransform);
    _transformUpdated = false;
    if (_children.empty()) {
        draw(renderer, _modelViewTransform);
        return;
    }
    sortAllChildren();
    size_t i = 0;
    // The sort puts negative z first: children at -1, 0 and 2 draw as -1, this node, 0, 2. The
    // second loop continues from the same index.
    for (; i < _children.size() && _children[i]->_localZOrder < 0; ++i)
        _children[i]->visit(renderer, _modelViewTransform, dirty);
    draw(renderer, _modelViewTransform);
    for (; i < _children.size(); ++i) _children[i]->visit(renderer, _modelViewTransform, dirty);
}

void Node::draw(Renderer&, const AffineTransform&) {}

}  // namespace engine
