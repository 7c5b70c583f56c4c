#pragma once

#include "engine/base/Math.h"

class b2Body;
class b2Joint;
class b2DistanceJoint;

namespace engine {

// A rope between two bodies: it never lets their anchors get farther apart than its maximum length and
// never pushes them apart. Box2D 2.4 has no rope joint, so this is a distance joint with minimum length 0
// (Box2D's slop), maximum length L and no spring. A Rope is a handle: copying it does not copy the joint,
// and the joint lives in its world until destroy() (or until the world goes). Main thread, or whichever
// thread holds the world's lock.
class Rope {
public:
    Rope() = default;

    // Ties bodyA's local point anchorA to bodyB's local point anchorB with a rope of `maxLength` metres.
    static Rope tie(b2Body* bodyA, b2Body* bodyB, float maxLength, bool collideConnected = false,
                    Vec2 anchorA = {}, Vec2 anchorB = {});
    // Ties two bodies at their origins with a rope as long as they are apart now.
    static Rope tieTaut(b2Body* bodyA, b2Body* bodyB, bool collideConnected = false);
    // The rope made by an existing distance joint (a scene's "rope" joint); an empty rope for other joints.
    static Rope fromJoint(b2Joint* joint);

    explicit operator bool() const { return joint_ != nullptr; }
    // Destroys the joint in its world and empties this handle (other copies then dangle: keep one owner).
    void destroy();

    float maxLength() const;
    // Sets the maximum length; Box2D keeps it at least its linear slop (0.005 m).
    void setMaxLength(float length);
    // The distance between the two anchors now.
    float currentLength() const;

    b2DistanceJoint* joint() const { return joint_; }
    b2Body* bodyA() const;
    b2Body* bodyB() const;

private:
    explicit Rope(b2DistanceJoint* joint) : joint_(joint) {}
    b2DistanceJoint* joint_ = nullptr;
};

}  // namespace engine
