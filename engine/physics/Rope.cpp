/*
 * Makes ropes from Box2D distance joints with the spring turned off and wraps the joint pointer in
 * a handle. `tieTaut` measures the bodies and goes through `tie`, while `fromJoint` adopts a joint
 * that already exists. On an empty handle the getters answer 0 or null and the setters do nothing.
 */
#include "engine/physics/Rope.h"

#include <box2d/box2d.h>

#include <algorithm>

namespace engine {

Rope Rope::tie(b2Body* bodyA, b2Body* bodyB, float maxLength, bool collideConnected, Vec2 anchorA,
               Vec2 anchorB) {
    // The joint is created in bodyA's world, so bodyB has to be a different body of that same
    // world.
    if (!bodyA || !bodyB || bodyA == bodyB || bodyA->GetWorld() != bodyB->GetWorld()) return Rope();
    b2DistanceJointDef def;
    def.bodyA = bodyA;
    def.bodyB = bodyB;
    def.localAnchorA.Set(anchorA.x, anchorA.y);
    def.localAnchorB.Set(anchorB.x, anchorB.y);
    def.collideConnected = collideConnected;
    def.minLength = 0.0f;
    // A zero or negative length, such as `tieTaut` gives for bodies at the same point, becomes
    // b2_linearSlop.
    def.maxLength = std::max(maxLength, b2_linearSlop);
    def.length = def.maxLength;
    def.stiffness = 0.0f;
    def.damping = 0.0f;
    return Rope(static_cast<b2DistanceJoint*>(bodyA->GetWorld()->CreateJoint(&def)));
}

Rope Rope::tieTaut(b2Body* bodyA, b2Body* bodyB, bool collideConnected) {
    if (!bodyA || !bodyB) return Rope();
    float length = b2Distance(bodyA->GetPosition(), bodyB->GetPosition());
    return tie(bodyA, bodyB, length, collideConnected);
}

Rope Rope::fromJoint(b2Joint* joint) {
    if (!joint || joint->GetType() != e_distanceJoint) return Rope();
    return Rope(static_cast<b2DistanceJoint*>(joint));
}

void Rope::destroy() {
    if (!joint_) return;
    joint_->GetBodyA()->GetWorld()->DestroyJoint(joint_);
    joint_ = nullptr;
}

float Rope::maxLength() const {
    return joint_ ? joint_->GetMaxLength() : 0.0f;
}

void Rope::setMaxLength(float length) {
    if (!joint_) return;
    // An adopted joint can have a larger minimum: asking for 1 when the minimum is 2 sets 2.
    float clamped = std::max(length, joint_->GetMinLength());
    joint_->SetMaxLength(clamped);
    joint_->SetLength(clamped);
}

float Rope::currentLength() const {
    return joint_ ? joint_->GetCurrentLength() : 0.0f;
}

b2Body* Rope::bodyA() const {
    return joint_ ? joint_->GetBodyA() : nullptr;
}
b2Body* Rope::bodyB() const {
    return joint_ ? joint_->GetBodyB() : nullptr;
}

}  // namespace engine
