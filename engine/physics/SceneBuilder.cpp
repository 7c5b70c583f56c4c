/*
 * Builds a Box2D world from a plain scene description and records a name, properties and place for
 * what it creates. The order matters: fixtures need their body, the mass is settled once all of a
 * body's fixtures are on, joint springs are computed from those masses, and gear joints need the
 * joints they couple. Names and properties are moved out of the description along the way, so it
 * is used up by the end. Body and joint indices are used as given, except for a gear's two joint
 * references, which are checked here.
 */
#include "engine/physics/SceneBuilder.h"

#include <box2d/box2d.h>

#include <cfloat>
#include <cmath>


namespace engine {

namespace {

void addShapeFixture(b2Body* body, const FixtureDescription& f, b2FixtureDef& def) {
    using Kind = ShapeDescription::Kind;
    // Each shape below is a local that def.shape points to only during CreateFixture, which clones
    // it. After the return def.shape dangles, so the definition must not be used for another
    // fixture without a new shape.
    const ShapeDescription& s = f.shape;
    const std::vector<b2Vec2>& v = s.vertices;
    switch (s.kind) {
        case Kind::Circle: {
            b2CircleShape circle;
            circle.m_p = s.center;
            circle.m_radius = s.radius;
            def.shape = &circle;
            body->CreateFixture(&def);
            return;
        }
        case Kind::Polygon: {
            b2PolygonShape polygon;
            // Set asserts on fewer than 3 points or more than b2_maxPolygonVertices, so the count
            // has to be right by now.
            polygon.Set(v.data(), int32(v.size()));
            def.shape = &polygon;
            body->CreateFixture(&def);
            return;
        }
        case Kind::Edge: {
            b2EdgeShape edge;
            // An edge becomes one-sided only when both ghost vertices are given; with just one,
            // that one is ignored and the edge collides from both sides.
            if (s.hasPrevVertex && s.hasNextVertex)
                edge.SetOneSided(s.prevVertex, v[0], v[1], s.nextVertex);
            else
                edge.SetTwoSided(v[0], v[1]);
            def.shape = &edge;
            body->CreateFixture(&def);
            return;
        }
        case Kind::Chain: {
            // Box2D 2.4 always wants ghost vertices; without them the ends are extended straight.
            b2Vec2 prev = s.hasPrevVertex ? s.prevVertex : v[0] + (v[0] - v[1]);
            // For vertices (0, 0) and (2, 0) without ghosts, prev is (-2, 0) and next is (4, 0),
            // in line with the end segments. Both formulas read two vertices, so a chain needs at
            // least that many.
            b2Vec2 next = s.hasNextVertex ? s.nextVertex : v.back() + (v.back() - v[v.size() - 2]);
            b2ChainShape chain;
            // The chain stays a single fixture however many segments it has, which keeps one
            // fixture per description for the caller's bookkeeping.
            chain.CreateChain(v.data(), int32(v.size()), prev, next);
            def.shape = &chain;
            body->CreateFixture(&def);
            return;
        }
        case Kind::Loop: {
            b2ChainShape chain;
            chain.CreateLoop(v.data(), int32(v.size()));
            def.shape = &chain;
            body->CreateFixture(&def);
            return;
        }
    }
}

// Box2D asserts when a dynamic body's rotational inertia about its centre of mass comes out non-positive
// (a tiny shape far from the body origin, in single precision). Predict that with a margin and keep
// such a body from rotating instead.
bool inertiaIsSafe(b2Body* body, const std::vector<float>& densities) {
    // Summed in double so that the prediction does not suffer the single-precision loss it is
    // looking for.
    double mass = 0.0, cx = 0.0, cy = 0.0, inertia = 0.0;
    size_t i = 0, count = 0;
    for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext(), ++count) {
        b2MassData md;
        // densities must be in the order of the body's fixture list, newest first, as build()
        // prepares it. They are passed in, so the check can run before the mass is computed.
        f->GetShape()->ComputeMass(&md, densities[i++]);
        mass += md.mass;
        cx += md.mass * md.center.x;
        cy += md.mass * md.center.y;
        inertia += md.I;
    }
    // True here means that Box2D will not reach its assertion: it skips the shift to the centre of
    // mass when there is no inertia or rotation is fixed.
    if (!(inertia > 0.0) || body->IsFixedRotation()) return true;
    if (mass > 0.0) cx /= mass, cy /= mass;
    double effectiveMass = mass > 0.0 ? mass : 1.0;
    // The parallel axis theorem: take the centre's share off the inertia about the body origin. A
    // circle of mass 1 and radius 0.5 at (3, 0) has 9.125 - 9 = 0.125 left, far above the margin
    // of about 0.0001. With radius 0.01 at (10, 0) about 0.00005 is left, below the margin of
    // about 0.0011, so it fails. The margin grows with the fixture count because each addition can
    // round.
    double local = inertia - effectiveMass * (cx * cx + cy * cy);
    return local > (1e-5 + 1e-6 * double(count)) * inertia;
}

void setStiffness(float& stiffness, float& damping, float frequency, float ratio, const b2Body* a,
                  const b2Body* b, bool angular) {
    // Turns the scene's frequency and damping ratio into the stiffness and damping Box2D 2.4
    // takes. The helpers read the bodies' mass, or their inertia when `angular`, so both bodies
    // must have their final mass first. Zero for both means no spring.
    stiffness = damping = 0.0f;
    // Written as a negation so that NaN is turned away along with zero and negative values.
    if (!(frequency > 0.0f)) return;
    if (angular)
        b2AngularStiffness(stiffness, damping, frequency, ratio, a, b);
    else
        b2LinearStiffness(stiffness, damping, frequency, ratio, a, b);
    // Extreme input can overflow to infinity or NaN, which would spread through the solver into
    // body positions.
    if (!std::isfinite(stiffness) || !std::isfinite(damping) || stiffness < 0.0f || damping < 0.0f)
        stiffness = damping = 0.0f;
}

b2Vec2 unitAxis(b2Vec2 axis, std::vector<std::string>& warnings, size_t index) {
    // Normalize scales the local copy in place and returns its old length: (3, 4) gives 5 and
    // leaves (0.6, 0.8). For a vector shorter than b2_epsilon it returns 0 and changes nothing,
    // hence the fallback.
    if (axis.Normalize() < b2_epsilon) {
        warnings.push_back("joint " + std::to_string(index) + ": zero axis taken as (1, 0)");
        return b2Vec2(1.0f, 0.0f);
    }
    return axis;
}

b2Joint* createJoint(b2World& world, const JointDescription& j, b2Body* a, b2Body* b,
                     std::vector<std::string>& warnings, size_t index) {
    // Sets what the joint kinds have in common and creates the joint. It runs last, so the scene's
    // collideConnected replaces any default of the definition, such as the pulley's true.
    // CreateJoint picks the class from the type set by the definition's constructor.
    auto finish = [&](b2JointDef& def) {
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = j.collideConnected;
        return world.CreateJoint(&def);
    };
    const std::string& t = j.type;
    if (t == "revolute") {
        b2RevoluteJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.referenceAngle = j.refAngle;
        def.enableLimit = j.enableLimit;
        // The scene's two limit fields are angles in radians here but distances along the axis for
        // a prismatic joint.
        def.lowerAngle = j.lowerLimit;
        def.upperAngle = j.upperLimit;
        def.enableMotor = j.enableMotor;
        def.motorSpeed = j.motorSpeed;
        def.maxMotorTorque = j.maxMotorTorque;
        return finish(def);
    }
    if (t == "prismatic") {
        b2PrismaticJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.localAxisA = unitAxis(j.localAxisA, warnings, index);
        def.referenceAngle = j.refAngle;
        def.enableLimit = j.enableLimit;
        def.lowerTranslation = j.lowerLimit;
        def.upperTranslation = j.upperLimit;
        def.enableMotor = j.enableMotor;
        def.motorSpeed = j.motorSpeed;
        def.maxMotorForce = j.maxMotorForce;
        return finish(def);
    }
    if (t == "distance") {
        b2DistanceJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        // Box2D does not accept a shorter length, so a zero length becomes the slop.
        def.length = std::fmax(j.length, b2_linearSlop);
        if (j.frequency > 0.0f) {  // a spring about its rest length, no limits
            def.minLength = 0.0f;
            def.maxLength = FLT_MAX;
            setStiffness(def.stiffness, def.damping, j.frequency, j.dampingRatio, a, b, false);
        } else {  // rigid
            // Equal minimum and maximum make Box2D hold the length exactly instead of treating the
            // two as separate limits.
            def.minLength = def.maxLength = def.length;
            def.stiffness = def.damping = 0.0f;
        }
        return finish(def);
    }
    if (t == "rope") {  // Box2D 2.4 has no rope joint: a slack-free distance joint bounded above only
        b2DistanceJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.maxLength = std::fmax(j.maxLength, b2_linearSlop);
        // The rest length only matters to a spring, and stiffness is 0. What remains is the upper
        // limit: with maxLength 3 the anchors may come closer freely but not go beyond 3.
        def.length = def.maxLength;
        def.minLength = 0.0f;
        def.stiffness = def.damping = 0.0f;
        return finish(def);
    }
    if (t == "wheel") {
        b2WheelJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.localAxisA = unitAxis(j.localAxisA, warnings, index);
        def.enableMotor = j.enableMotor;
        def.motorSpeed = j.motorSpeed;
        def.maxMotorTorque = j.maxMotorTorque;
        // Wheels have their own spring fields in the scene; frequency and dampingRatio are not
        // read for them.
        setStiffness(def.stiffness, def.damping, j.springFrequency, j.springDampingRatio, a, b, false);
        return finish(def);
    }
    if (t == "motor") {
        b2MotorJointDef def;
        def.linearOffset = j.linearOffset;
        // A motor joint has no anchors: it drives body B towards an offset and angle relative to
        // body A, and refAngle supplies the angle.
        def.angularOffset = j.refAngle;
        def.maxForce = j.maxForce;
        def.maxTorque = j.maxTorque;
        // The factor is the share of the position error corrected per step, so it is only
        // meaningful from 0 to 1; 1.5 becomes 1.
        def.correctionFactor = b2Clamp(j.correctionFactor, 0.0f, 1.0f);
        return finish(def);
    }
    if (t == "weld") {
        b2WeldJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.referenceAngle = j.refAngle;
        // A weld joint's spring softens rotation only, so the stiffness comes from inertia rather
        // than mass.
        setStiffness(def.stiffness, def.damping, j.frequency, j.dampingRatio, a, b, true);
        return finish(def);
    }
    if (t == "friction") {
        b2FrictionJointDef def;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.maxForce = j.maxForce;
        def.maxTorque = j.maxTorque;
        return finish(def);
    }
    if (t == "pulley") {
        b2PulleyJointDef def;
        def.groundAnchorA = j.groundAnchorA;
        def.groundAnchorB = j.groundAnchorB;
        def.localAnchorA = j.anchorA;
        def.localAnchorB = j.anchorB;
        def.lengthA = j.lengthA;
        def.lengthB = j.lengthB;
        // The joint keeps lengthA + ratio * lengthB constant: 2 and 3 with ratio 2 give 8, so
        // paying out 1 on side B takes 2 from side A. Box2D asserts on a ratio of 0.
        def.ratio = j.ratio;
        return finish(def);
    }
    if (t == "mouse") {
        b2MouseJointDef def;
        // The target is a world point, and body B is gripped where that point lies on it at
        // creation.
        def.target = j.target;
        def.maxForce = std::fmax(j.maxForce, 0.0f);
        setStiffness(def.stiffness, def.damping, j.frequency, j.dampingRatio, a, b, false);
        return finish(def);
    }
    // An unknown type gives null, and build() then leaves the joint out of the tables.
    return nullptr;
}

}  // namespace

// Defined here because destroying or moving the unique_ptr needs the full b2World, which the
// header only declares. The raw body, fixture and joint pointers own nothing; the world frees
// those objects.
BuiltScene::BuiltScene() = default;
BuiltScene::~BuiltScene() = default;
BuiltScene::BuiltScene(BuiltScene&&) noexcept = default;
BuiltScene& BuiltScene::operator=(BuiltScene&&) noexcept = default;

BuiltScene SceneBuilder::build(SceneDescription d) {
    BuiltScene built;
    // The world lives on the heap, so the pointers and table keys recorded through this stay valid
    // when the result is returned or moved.
    BuiltScene* scene = &built;
    SceneSettings& s = scene->settings;
    s.gravity = Vec2(d.gravity.x, d.gravity.y);
    s.allowSleep = d.allowSleep;
    s.autoClearForces = d.autoClearForces;
    s.warmStarting = d.warmStarting;
    s.continuousPhysics = d.continuousPhysics;
    s.subStepping = d.subStepping;
    // The iteration counts and the step rate are only stored: Box2D takes them with each Step
    // call, not as world state.
    s.velocityIterations = d.velocityIterations;
    s.positionIterations = d.positionIterations;
    s.stepsPerSecond = d.stepsPerSecond;
    scene->worldProperties = std::move(d.properties);
    scene->warnings = std::move(d.warnings);

    scene->world = std::make_unique<b2World>(d.gravity);
    b2World& world = *scene->world;
    world.SetAllowSleeping(d.allowSleep);
    world.SetAutoClearForces(d.autoClearForces);
    world.SetWarmStarting(d.warmStarting);
    world.SetContinuousPhysics(d.continuousPhysics);
    world.SetSubStepping(d.subStepping);

    for (size_t i = 0; i < d.bodies.size(); ++i) {
        BodyDescription& bd = d.bodies[i];
        b2BodyDef def;
        // The scene's 0, 1 and 2 match Box2D's values for static, kinematic and dynamic, so a cast
        // is enough.
        def.type = b2BodyType(bd.type);
        def.position = bd.position;
        def.angle = bd.angle;
        def.linearVelocity = bd.linearVelocity;
        def.angularVelocity = bd.angularVelocity;
        def.linearDamping = bd.linearDamping;
        def.angularDamping = bd.angularDamping;
        def.gravityScale = bd.gravityScale;
        def.bullet = bd.bullet;
        def.allowSleep = bd.allowSleep;
        def.awake = bd.awake;
        def.enabled = bd.active;
        def.fixedRotation = bd.fixedRotation;
        b2Body* body = world.CreateBody(&def);
        scene->bodies.push_back(body);
        BuiltScene::ItemInfo& info = scene->items[body];
        info.name = std::move(bd.name);
        // One body is pushed for each description, so this index is also the body's place in
        // scene->bodies, which joints and images rely on below.
        info.index = int(i);
        info.properties = std::move(bd.properties);

        // Fixtures go in without density so Box2D does not recompute the mass after each one.
        std::vector<float> densities;
        for (FixtureDescription& fd : bd.fixtures) {
            b2FixtureDef fdef;
            fdef.friction = fd.friction;
            fdef.restitution = fd.restitution;
            fdef.isSensor = fd.sensor;
            fdef.density = 0.0f;
            fdef.filter.categoryBits = fd.categoryBits;
            fdef.filter.maskBits = fd.maskBits;
            fdef.filter.groupIndex = fd.groupIndex;
            addShapeFixture(body, fd, fdef);
            b2Fixture* fixture = body->GetFixtureList();  // Box2D puts the newest fixture first
            scene->fixtures.push_back(fixture);
            BuiltScene::ItemInfo& fi = scene->items[fixture];
            fi.name = std::move(fd.name);
            fi.properties = std::move(fd.properties);
            // Added at the front to mirror the newest-first fixture list: densities 1, 2, 3 in the
            // file end up as 3, 2, 1. Appending would give fixtures each other's densities.
            densities.insert(densities.begin(), fd.density);
        }
        size_t k = 0;
        // SetDensity does not touch the body's mass; that waits for the single recomputation
        // below.
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(densities[k++]);
        // Static and kinematic bodies have no mass in Box2D, so the mass steps do not apply. Their
        // fixtures already have their densities, should the type change later.
        if (def.type != b2_dynamicBody) continue;
        std::string where = "body " + std::to_string(i) + ": ";
        if (inertiaIsSafe(body, densities)) {
            body->ResetMassData();
        } else {
            scene->warnings.push_back(where + "no usable rotational inertia; the body will not rotate");
            // This also recomputes the mass, now without the rotational part, so no separate
            // ResetMassData is needed.
            body->SetFixedRotation(true);
        }
        // The editor's mass override, applied only when given.
        if (bd.mass > 0.0f) {
            b2MassData md;
            md.mass = bd.mass;
            md.center = bd.massCenter;
            md.I = bd.massI;
            // SetMassData takes the inertia about the body origin and asserts if nothing is left
            // after the centre's share. With mass 2 and centre (3, 0) the share is 18: an inertia
            // of 20 leaves 2 and is kept, while 18 leaves 0 and is dropped.
            if (md.I > 0.0f && !body->IsFixedRotation() &&
                !(md.I - md.mass * b2Dot(md.center, md.center) > 1e-5f * md.I)) {
                scene->warnings.push_back(where +
                                           "massData-I below the centre's share; rotation inertia dropped");
                md.I = 0.0f;
            }
            // Replaces the mass found from the fixtures, so it has to follow that step. A later
            // ResetMassData on the body would bring the fixture mass back.
            body->SetMassData(&md);
        }
    }

    // Gear joints refer to other joints by their place in the joint array, so they come last.
    std::vector<b2Joint*> byIndex(d.joints.size(), nullptr);
    auto remember = [&](size_t i, b2Joint* joint) {
        byIndex[i] = joint;
        scene->joints.push_back(joint);
        BuiltScene::ItemInfo& info = scene->items[joint];
        info.name = std::move(d.joints[i].name);
        // The type is copied, not moved like the name and properties, because the gear pass below
        // still reads it.
        info.type = d.joints[i].type;
        info.properties = std::move(d.joints[i].properties);
    };
    for (size_t i = 0; i < d.joints.size(); ++i) {
        const JointDescription& j = d.joints[i];
        // Joints with an empty type are passed over without a warning here.
        if (j.type.empty() || j.type == "gear") continue;
        b2Joint* joint = createJoint(world, j, scene->bodies[size_t(j.bodyA)],
                                     scene->bodies[size_t(j.bodyB)], scene->warnings, i);
        if (joint) remember(i, joint);
    }
    for (size_t i = 0; i < d.joints.size(); ++i) {
        const JointDescription& j = d.joints[i];
        if (j.type != "gear") continue;
        auto gearable = [&](int index) -> b2Joint* {
            // Covers the default of -1, an index past the end and a joint that was left out. A
            // reference to another gear fails the type test below.
            if (index < 0 || size_t(index) >= byIndex.size() || !byIndex[size_t(index)]) return nullptr;
            b2JointType type = byIndex[size_t(index)]->GetType();
            return type == e_revoluteJoint || type == e_prismaticJoint ? byIndex[size_t(index)] : nullptr;
        };
        b2Joint* joint1 = gearable(j.joint1);
        b2Joint* joint2 = gearable(j.joint2);
        // Box2D asserts on other joint types, so a bad reference costs the scene this one joint
        // and a warning.
        if (!joint1 || !joint2 || joint1 == joint2) {
            scene->warnings.push_back(
                "joint " + std::to_string(i) +
                ": gear needs two distinct revolute or prismatic joints; joint left out");
            continue;
        }
        b2GearJointDef def;
        def.bodyA = scene->bodies[size_t(j.bodyA)];
        def.bodyB = scene->bodies[size_t(j.bodyB)];
        def.collideConnected = j.collideConnected;
        def.joint1 = joint1;
        def.joint2 = joint2;
        def.ratio = j.ratio;
        // The gear keeps pointers to both joints, so anyone destroying joints by hand must destroy
        // the gear first.
        remember(i, world.CreateJoint(&def));
    }

    for (SceneImage& image : d.images) {
        // A negative index means that the image hangs on no body. The pointer is set before the
        // move, so the stored copy has it.
        image.body = image.bodyIndex >= 0 ? scene->bodies[size_t(image.bodyIndex)] : nullptr;
        scene->images.push_back(std::move(image));
    }
    return built;
}

}  // namespace engine
