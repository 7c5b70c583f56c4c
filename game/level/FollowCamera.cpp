#include "game/level/FollowCamera.h"

#include <box2d/b2_body.h>

#include "engine/scene/Node.h"

using engine::Vec2;

namespace {
// Seconds of the current velocity the focus leads the target by.
constexpr float kLookAheadSeconds = 7.0f;
// Share of the distance to the look-ahead point the focus covers per frame: a target at rest is caught
// at once, a moving one smoothly.
constexpr float kRestCatchUp = 0.9f;
constexpr float kMovingCatchUp = 0.01f;
// Where on the screen the focus is kept, as shares of the parent's size.
constexpr float kScreenX = 0.5f;
constexpr float kScreenY = 0.6f;
// The focus leads the target by at most this many metres, so a fast hero stays near the middle.
constexpr float kMaxLead = 2.0f;
// How far below its bottom edge the view may be scrolled.
constexpr float kBottomMargin = 200.0f;
}  // namespace

FollowCamera::FollowCamera(b2Body* target, engine::Node* view) : _target(target), _view(view) {
    _worldNode = view ? view->getChildByName("worldNode") : nullptr;
    if (target) _focus = Vec2{target->GetPosition().x, target->GetPosition().y};
    if (_view) _view->setScale(1.0f);
    check();
}

void FollowCamera::setTarget(b2Body* body) {
    _target = body;
    _zoom = 1.0f;
    if (_view) _view->setScale(1.0f);
}

void FollowCamera::setKeepInView(b2Body* body, const engine::Rect& inner) {
    _kept = body;
    _inner = inner;
}

void FollowCamera::setTopInset(float points) {
    _topInset = points > 0.0f ? points : 0.0f;
}

void FollowCamera::jumpTo(const Vec2& point) {
    _focus = point;
    if (!_view || !_worldNode || !_view->getParent()) return;
    const engine::Size& size = _view->getParent()->getContentSize();
    const Vec2 q = onScreen(point);
    _view->setPosition(_view->getPosition() +
                       Vec2{kScreenX * size.width - q.x, kScreenY * (size.height - _topInset) - q.y});
    check();
}

void FollowCamera::update(float dt) {
    follow(dt);
    keepInView();
    check();
}

Vec2 FollowCamera::onScreen(const Vec2& point) const {
    return _view->getParent()->convertToNodeSpace(_worldNode->convertToWorldSpace(point));
}

void FollowCamera::keepInView() {
    if (!_kept || !_view || !_worldNode || !_view->getParent()) return;
    const Vec2 q = onScreen(Vec2{_kept->GetPosition().x, _kept->GetPosition().y});
    Vec2 shift;
    if (q.x < _inner.getMinX()) shift.x = _inner.getMinX() - q.x;
    if (q.x > _inner.getMaxX()) shift.x = _inner.getMaxX() - q.x;
    if (q.y < _inner.getMinY()) shift.y = _inner.getMinY() - q.y;
    if (q.y > _inner.getMaxY()) shift.y = _inner.getMaxY() - q.y;
    _view->setPosition(_view->getPosition() + shift);
}

void FollowCamera::follow(float dt) {
    if (!_view || !_worldNode || !_view->getParent()) return;
    Vec2 p, v;
    if (_target) {
        p = Vec2{_target->GetPosition().x, _target->GetPosition().y};
        v = Vec2{_target->GetLinearVelocity().x, _target->GetLinearVelocity().y};
    }
    const float k = (v.x == 0.0f && v.y == 0.0f) ? kRestCatchUp : kMovingCatchUp;
    Vec2 lead = v * kLookAheadSeconds;
    if (lead.length() > kMaxLead) lead = lead.normalized() * kMaxLead;
    _lookAhead = p + lead;
    _focus = _lookAhead * k + _focus * (1.0f - k);

    const Vec2 q = onScreen(_focus);
    const engine::Size& size = _view->getParent()->getContentSize();
    const float dx = (q.x - kScreenX * size.width) * dt;
    const float dy = (q.y - kScreenY * (size.height - _topInset)) * dt;
    _view->setPosition(_view->getPosition() - Vec2{dx, dy});
}

void FollowCamera::check() {
    if (!_view || !_view->getParent()) return;
    const engine::Size& parentSize = _view->getParent()->getContentSize();
    const engine::Size& own = _view->getContentSize();
    const engine::AffineTransform& toParent = _view->getNodeToParentTransform();
    const Vec2 c = toParent.apply(Vec2{own.width, own.height});
    const Vec2 b = toParent.apply(Vec2{0.0f, -kBottomMargin});

    Vec2 position = _view->getPosition();
    if (c.x < parentSize.width) position.x += parentSize.width - c.x;
    if (c.y < parentSize.height - _topInset) position.y += parentSize.height - _topInset - c.y;
    if (b.x > 0.0f) position.x -= b.x;
    if (b.y > 0.0f) position.y -= b.y;
    _view->setPosition(position);
}
