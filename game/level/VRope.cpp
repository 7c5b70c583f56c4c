#include "game/level/VRope.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/app/Director.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/scene/Texture2D.h"
#include "game/level/VPoint.h"
#include "game/level/VStick.h"

namespace {
// Rope units per world metre.
constexpr float kUnitsPerMetre = 100.0f;
constexpr float kMetresPerUnit = 0.01f;
// One chain point per this many rope units.
constexpr float kPointsPerUnit = 0.2f;
// Constraint passes per frame: enough for a 40-point chain to look taut.
constexpr int kContractPasses = 100;
constexpr float kDegreesPerRadian = 57.29578f;
}  // namespace

VRope::VRope(const engine::Rope& rope, engine::SpriteBatchNode* sheet) : _sheet(sheet), _rope(rope) {
    b2DistanceJoint* joint = rope.joint();
    if (!joint) return;
    const b2Vec2 a = kUnitsPerMetre * joint->GetAnchorA();
    const b2Vec2 b = kUnitsPerMetre * joint->GetAnchorB();
    const float length = rope.maxLength() * kUnitsPerMetre;
    const int count = static_cast<int>(length * kPointsPerUnit);
    // A chain needs two ends; anything shorter draws nothing.
    if (count < 2) return;
    _count = count;

    b2Vec2 d = b - a;
    d.Normalize();
    const float spacing = length / static_cast<float>(count - 1);
    _points.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto* point = new VPoint();
        const float along = spacing * (1.0f - _antiSag) * static_cast<float>(i);
        point->setPos(a.x + d.x * along, a.y + d.y * along);
        _points.push_back(point);
    }
    _sticks.reserve(count - 1);
    for (int i = 0; i + 1 < count; ++i) _sticks.push_back(new VStick(_points[i], _points[i + 1]));

    engine::Node* parent = sheet ? sheet->getParent() : nullptr;
    engine::Texture2D* texture = sheet ? sheet->getTexture() : nullptr;
    if (!parent || !texture) return;
    texture->setLinearFilter(true);
    texture->setRepeat(true);
    const float textureHeight = static_cast<float>(texture->getPixelsHigh()) /
                                engine::Director::getInstance()->getContentScaleFactor();
    _sprites.reserve(_sticks.size());
    for (VStick* stick : _sticks) {
        engine::Sprite* sprite = engine::Sprite::createWithTexture(texture);
        if (!sprite) continue;
        sprite->setTextureRect(engine::Rect(0.0f, 0.0f, spacing, textureHeight));
        const VPoint* pa = stick->getPointA();
        const VPoint* pb = stick->getPointB();
        sprite->setPosition((pa->x + pb->x) * 0.5f * kMetresPerUnit, (pa->y + pb->y) * 0.5f * kMetresPerUnit);
        sprite->setRotation(-kDegreesPerRadian * std::atan2(pa->y - pb->y, pa->x - pb->x));
        sprite->setScale(kMetresPerUnit);
        parent->addChild(sprite);
        _sprites.push_back(sprite);
    }
}

VRope::~VRope() {
    for (VPoint* point : _points) delete point;
    for (VStick* stick : _sticks) delete stick;
}

void VRope::pinEnds(float ax, float ay, float bx, float by) {
    _points.front()->setPos(ax, ay);
    _points.back()->setPos(bx, by);
}

void VRope::update(float dt) {
    b2DistanceJoint* joint = _rope.joint();
    if (_count < 2 || !joint) return;
    const b2Vec2 a = kUnitsPerMetre * joint->GetAnchorA();
    const b2Vec2 b = kUnitsPerMetre * joint->GetAnchorB();
    pinEnds(a.x, a.y, b.x, b.y);
    for (int i = 1; i + 1 < _count; ++i) {
        _points[i]->applyGravity(dt);
        _points[i]->update();
    }
    contract(a.x, a.y, b.x, b.y);
    // The last contraction nudges the ends too; the drawn rope must still touch both bodies.
    pinEnds(a.x, a.y, b.x, b.y);
}

void VRope::contract(float ax, float ay, float bx, float by) {
    // The passes, each pinning the ends and then contracting every stick in order, run as a wavefront:
    // stick i of pass p once pass p has done stick i - 1 and pass p - 1 stick i + 1, which is all it reads.
    // Every point sees the very operations in the very order of one pass after the other (the same
    // numbers, bit for bit), while the passes in flight keep the processor busy instead of waiting on
    // one square root after the other.
    const int sticks = static_cast<int>(_sticks.size());
    VPoint* first = _points.front();
    VPoint* last = _points.back();
    const int steps = sticks + 2 * (kContractPasses - 1);
    for (int t = 0; t < steps; ++t) {
        // Pass p does stick i = t - 2p at step t.
        if (t % 2 == 0 && t / 2 < kContractPasses) first->setPos(ax, ay);
        const int lastPass = t - (sticks - 1);
        if (lastPass >= 0 && lastPass % 2 == 0 && lastPass / 2 < kContractPasses) last->setPos(bx, by);
        const int from = std::max(0, (t - sticks + 2) / 2);
        const int to = std::min(kContractPasses - 1, t / 2);
        for (int pass = to; pass >= from; --pass) _sticks[t - 2 * pass]->contract();
    }
}

void VRope::updateSprites() {
    const size_t n = std::min(_sprites.size(), _sticks.size());
    for (size_t i = 0; i < n; ++i) {
        const VPoint* a = _sticks[i]->getPointA();
        const VPoint* b = _sticks[i]->getPointB();
        engine::Sprite* sprite = _sprites[i];
        const float angle = std::atan2(a->y - b->y, a->x - b->x);
        const float width = sprite->getContentSize().width;
        if (width > 0.0f) sprite->setScaleX(std::hypot(a->x - b->x, a->y - b->y) / width * kMetresPerUnit);
        sprite->setPosition((a->x + b->x) * 0.005f, (a->y + b->y) * 0.005f);
        sprite->setRotation(-kDegreesPerRadian * angle);
    }
}

void VRope::removeSprites() {
    for (engine::Sprite* sprite : _sprites) sprite->removeFromParent();
    _sprites.clear();
}
