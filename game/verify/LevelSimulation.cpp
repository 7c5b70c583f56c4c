/*
 * Replays one hero in a Box2D world, so that a caller can apply recorded actions and read where
 * they lead. Building finds the hero, anchors and stars by name and tags the other relevant
 * fixtures with an index into a table of roles. During a world step the contact listener only sets
 * flags and body pointers, because the world is locked then. letGo and checkBounds act on the hero
 * afterwards, so they follow step within a frame. The caller decides when a star is picked up;
 * leaving the play area loses it.
 */
#include "game/verify/LevelSimulation.h"

#include <box2d/b2_distance.h>
#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/RubeScene.h"
#include "engine/physics/SceneDescription.h"

namespace {
// The level world's step and iterations.
constexpr float kStep = 1.0f / 60.0f;
constexpr int kVelocityIterations = 8;
constexpr int kPositionIterations = 3;
// The racer's rules (as the level world applies them).
constexpr float kGateRelease = 0.3f;
// In metres per second: at 60 steps a second the gate rope and the portal rope each lose about
// 0.033 m per step.
constexpr float kGateRate = 2.0f;
constexpr float kGateDamping = 3.0f;
constexpr float kPortalRate = 2.0f;
// The play area: 200 points (2 m at the design width) beyond the level's edges, in the level's points.
constexpr float kPointsPerMetre = 100.0f;
constexpr float kPlayMargin = 200.0f;

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match only at the start of the text, so the rest of
    // a long name is not scanned.
    return text.rfind(prefix, 0) == 0;
}

// The distance between two fixtures' shapes (every child of a chain), 0 when they touch.
float shapeDistance(const b2Fixture* a, const b2Fixture* b) {
    float best = std::numeric_limits<float>::max();
    const b2Shape* shapeA = a->GetShape();
    const b2Shape* shapeB = b->GetShape();
    // Box2D measures one child pair at a time, so all pairs are tried and the least distance is
    // kept.
    for (int i = 0; i < shapeA->GetChildCount(); ++i) {
        for (int j = 0; j < shapeB->GetChildCount(); ++j) {
            b2DistanceInput input;
            input.proxyA.Set(shapeA, i);
            input.proxyB.Set(shapeB, j);
            input.transformA = a->GetBody()->GetTransform();
            input.transformB = b->GetBody()->GetTransform();
            // Counts the shapes' radii; without it a circle would be measured from its centre and
            // seem farther away than it is.
            input.useRadii = true;
            b2SimplexCache cache;
            // An empty cache makes b2Distance start afresh; it would otherwise read the
            // uninitialised simplex.
            cache.count = 0;
            b2DistanceOutput output;
            b2Distance(&output, &cache, &input);
            best = std::min(best, output.distance);
        }
    }
    return best;
}
}  // namespace

// Passes on the contacts of the hero's body and drops the rest. Box2D may report the hero as
// either fixture of a contact, so both are tried, and the handlers get the hero's own fixture
// first.
class LevelSimulation::Contacts : public b2ContactListener {
public:
    explicit Contacts(LevelSimulation* simulation) : _simulation(simulation) {}
    void BeginContact(b2Contact* contact) override { route(contact, true); }
    void EndContact(b2Contact* contact) override { route(contact, false); }

private:
    void route(b2Contact* contact, bool begin) {
        b2Fixture* a = contact->GetFixtureA();
        b2Fixture* b = contact->GetFixtureB();
        b2Body* hero = _simulation->_hero;
        b2Fixture* own = a->GetBody() == hero ? a : b->GetBody() == hero ? b : nullptr;
        if (!own) return;
        b2Fixture* other = own == a ? b : a;
        if (begin)
            _simulation->beginContact(own, other);
        else
            _simulation->endContact(own, other);
    }
    LevelSimulation* _simulation;
};

std::unique_ptr<LevelSimulation> LevelSimulation::create(const engine::SceneDescription& description,
                                                         std::string* error) {
    // The constructor is private, which std::make_unique could not reach.
    std::unique_ptr<LevelSimulation> simulation(new LevelSimulation());
    LevelSimulation& s = *simulation;
    s._scene = engine::RubeScene::fromDescription(description);
    s._world = s._scene ? s._scene->world() : nullptr;
    s._hero = s._world ? s._scene->findBody("head") : nullptr;
    // A missing scene or world leaves the hero null as well, so this one test covers all three
    // failures.
    if (!s._hero) {
        if (error) *error = "the level has no hero";
        return nullptr;
    }
    s._hero->SetAngularDamping(1.0f);
    // Taken before any step is run; checkBounds puts the hero back here.
    s._start = s._hero->GetPosition();
    s._main = s._scene->findFixture("head");
    s._magnet = s._scene->findFixture("headMagnet");
    // A fixture called "head" on another body is refused too, because the contact handlers count
    // only touches of _main on the hero's body.
    if (!s._main || s._main->GetBody() != s._hero) {
        if (error) *error = "the level's hero has no fixture";
        return nullptr;
    }
    b2Filter filter;
    // With group 0, Box2D goes by the bits in both directions: the main fixture meets only
    // fixtures that have category bit 1 and whose mask includes bit 2.
    filter.categoryBits = 2;
    filter.maskBits = 1;
    filter.groupIndex = 0;
    s._main->SetFilterData(filter);
    // The enemy never touches the hero; its replay has no say in the hero's run.
    if (b2Body* enemy = s._scene->findBody("enemy")) enemy->SetEnabled(false);

    // Anchors are numbered from 0 without a gap: with target_0, target_1 and target_3, only the
    // first two are kept.
    for (int i = 0;; ++i) {
        b2Body* anchor = s._scene->findBody("target_" + std::to_string(i));
        if (!anchor) break;
        s._anchors.push_back(anchor);
    }
    for (int i = 0;; ++i) {
        const std::string name = "star_" + std::to_string(i) + "_A";
        b2Fixture* star = s._scene->findFixture(name);
        if (!star) break;
        // Fixture and name are pushed together, so one index serves both lists and equals the
        // number in the star's name.
        s._stars.push_back(star);
        s._starNames.push_back(name);
    }
    // Slot 0 is a role of None, because a fixture whose user data is 0 must read as having no
    // role.
    s._roles.emplace_back();
    for (b2Fixture* fixture : s._scene->fixtures()) {
        const std::string& name = s._scene->nameOf(fixture);
        FixtureRole role;
        if (name == "finish") {
            role.role = Role::Finish;
        } else if (name == "score") {
            role.role = Role::Score;
            s._scoreFixtures.push_back(fixture);
        } else if (startsWith(name, "portal") && !name.empty() && name.back() == 'A') {
            // "portal1A" looks for "portal1B". An entry without its exit keeps the role None, so
            // touching it does nothing.
            if (b2Fixture* exit = s._scene->findFixture(name.substr(0, name.size() - 1) + "B")) {
                role.role = Role::PortalEntry;
                role.exit = exit->GetBody();
            }
        } else if (startsWith(name, "portal") && !name.empty() && name.back() == 'B') {
            role.role = Role::PortalExit;
        } else if (startsWith(name, "gate")) {
            role.role = Role::Gate;
        } else if (startsWith(name, "catapult")) {
            role.role = Role::Catapult;
            s._catapults.push_back(fixture);
        }
        if (role.role == Role::None) continue;
        // The size before the push is the slot the role is about to take; the first tagged fixture
        // gets 1.
        fixture->GetUserData().pointer = s._roles.size();
        s._roles.push_back(role);
    }

    const float width = s._scene->worldProperties().getFloat("levelWidth", 6.4f);
    const float height = s._scene->worldProperties().getFloat("levelHeight", 9.6f);
    s._areaWidth = width * kPointsPerMetre;
    s._areaHeight = height * kPointsPerMetre;

    // The listener keeps a plain pointer to the simulation. It stays valid when the result is
    // handed over, since only the unique_ptr moves and not the object.
    s._contacts = std::make_unique<Contacts>(simulation.get());
    s._world->SetContactListener(s._contacts.get());
    return simulation;
}

LevelSimulation::~LevelSimulation() {
    // Members are destroyed in reverse order, so the listener goes before the scene. Destroying a
    // body reports its ended contacts, which must not reach a listener that is gone.
    if (_world) _world->SetContactListener(nullptr);
}

const LevelSimulation::FixtureRole& LevelSimulation::roleOf(const b2Fixture* fixture) const {
    // Box2D offers the user data only on a non-const fixture; the cast is for reading alone.
    const uintptr_t index = const_cast<b2Fixture*>(fixture)->GetUserData().pointer;
    // An index outside the table counts as no role.
    return index < _roles.size() ? _roles[index] : _roles[0];
}

void LevelSimulation::step() {
    _world->Step(kStep, kVelocityIterations, kPositionIterations);
}

void LevelSimulation::beginContact(b2Fixture* own, b2Fixture* other) {
    // Touches of the hero's other fixtures, such as the magnet, do not change the flags.
    if (own != _main) return;
    const FixtureRole& role = roleOf(other);
    switch (role.role) {
        case Role::Finish:
            // The sensors count in one order: the score sensor is noted only while the finish is
            // touched, and a hero on the score sensor does not start at the finish again.
            if (!_atScore) _atFinish = true;
            break;
        case Role::Score:
            if (_atFinish) _atScore = true;
            break;
        case Role::PortalEntry:
            _inPortal = true;
            _portalEntry = other->GetBody();
            _portalExit = role.exit;
            break;
        case Role::Gate:
            // Box2D reports the start of a touch once, so the conditions must hold at that moment.
            // A hero that enters on a rope and lets go inside the ring is not noted until it
            // touches the gate anew.
            if (!_inPortal && !_rope && _funnel) {
                _inGate = true;
                _gateBody = other->GetBody();
            }
            break;
        case Role::Catapult:
            _onCatapult = true;
            break;
        default:
            break;
    }
}

void LevelSimulation::endContact(b2Fixture* own, b2Fixture* other) {
    if (own != _main) return;
    switch (roleOf(other).role) {
        case Role::Finish:
            _atFinish = false;
            break;
        case Role::Score:
            _atScore = false;
            break;
        case Role::PortalExit:
            _inPortal = false;
            break;
        case Role::Gate:
            if (_inGate && _gateBody) _inGate = false;
            break;
        case Role::Catapult:
            _onCatapult = false;
            break;
        default:
            break;
    }
}

void LevelSimulation::letGo(int releases) {
    if (_rope) _rope.destroy();
    // Portal travel: pulled into the entry, then out at the exit.
    if (_portalRope) {
        // The flag can be cleared between two calls, by the end of contact with the exit or by a
        // reset; the pull then ends without a jump to the exit.
        if (!_inPortal) {
            _portalRope.destroy();
            _portalEntry = _portalExit = nullptr;
        } else {
            const float length = _portalRope.maxLength() - kPortalRate * kStep;
            // A rope of 0.5 m is used up after about 15 steps. The hero then appears at the exit
            // with its angle kept and its speed gone.
            if (length < 0.0f) {
                if (_portalExit) _hero->SetTransform(_portalExit->GetPosition(), _hero->GetAngle());
                _hero->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
                _portalRope.destroy();
                _inPortal = false;
                _portalEntry = _portalExit = nullptr;
            } else {
                _portalRope.setMaxLength(length);
            }
        }
    } else if (_inPortal && _portalEntry) {
        // The portal takes over from the funnel. Wherever letGo drops the gate rope it also sets
        // the damping back to 0, or the hero would stay slowed.
        if (_gateRope) {
            _gateRope.destroy();
            _inGate = false;
            _gateBody = nullptr;
            _hero->SetLinearDamping(0.0f);
        }
        _portalRope = engine::Rope::tieTaut(_portalEntry, _hero, true);
        // Entering the portal uses up one release, so with a single one the funnel cannot capture
        // in the same call.
        --releases;
    }
    // The funnel pulls a hero carrying a star into the ring.
    if (_gateRope) {
        if (!_inGate || !_gateBody) {
            _gateRope.destroy();
            _inGate = false;
            _gateBody = nullptr;
            _hero->SetLinearDamping(0.0f);
        } else {
            float length = _gateRope.maxLength() - kGateRate * kStep;
            const float distance = b2Distance(_hero->GetPosition(), _gateBody->GetPosition());
            // When the hero is already nearer than the rope is long, the rope is cut to just under
            // the distance so that it pulls again: 0.8 m with the hero at 0.6 m becomes about
            // 0.567 m.
            if (length > distance) length = distance - kGateRate * kStep;
            if (length < kGateRelease) {
                _gateRope.destroy();
                // With the flag and the body cleared, a new touch of the gate is needed before the
                // funnel can capture again.
                _inGate = false;
                _gateBody = nullptr;
                _hero->SetLinearDamping(0.0f);
            } else {
                _gateRope.setMaxLength(length);
            }
        }
    } else if (_inGate && _gateBody) {
        const float distance = b2Distance(_hero->GetPosition(), _gateBody->GetPosition());
        // A hero closer than the release length is not tied, since that rope would be dropped on
        // the next call.
        if (distance > kGateRelease && _carrying && releases > 0) {
            if (_portalRope) {
                _portalRope.destroy();
                _inPortal = false;
                _portalEntry = _portalExit = nullptr;
            }
            _gateRope = engine::Rope::tieTaut(_gateBody, _hero, true);
            _hero->SetLinearDamping(kGateDamping);
        }
    }
}

bool LevelSimulation::checkBounds() {
    const b2Vec2 p = _hero->GetPosition();
    // World x is 0 at the middle of the level and y is 0 at its bottom, so only x is shifted. A
    // level of 6.4 by 9.6 m leaves the hero x from -5.2 to 5.2 and y from -2 to 11.6.
    const float x = p.x * kPointsPerMetre + _areaWidth * 0.5f;
    const float y = p.y * kPointsPerMetre;
    const bool inside = x >= -kPlayMargin && x <= -kPlayMargin + (_areaWidth + 2.0f * kPlayMargin) &&
                        y >= -kPlayMargin && y <= -kPlayMargin + (_areaHeight + 2.0f * kPlayMargin);
    // A position that is not a number fails the comparisons and therefore counts as outside.
    if (inside) return false;
    if (_rope) _rope.destroy();
    _atFinish = _atScore = _inPortal = false;
    _carrying = false;
    _hero->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    _hero->SetAngularVelocity(0.0f);
    _hero->SetTransform(_start, 0.0f);
    return true;
}

bool LevelSimulation::shootRope(const b2Vec2& target) {
    b2Body* anchor = nullptr;
    for (b2Body* body : _anchors) {
        // The comparison is exact, so the target must be an anchor's own position, as
        // nearestAnchor returns it.
        if (body->GetPosition() == target) {
            anchor = body;
            break;
        }
    }
    if (!anchor) return false;
    if (_rope) _rope.destroy();
    _rope = engine::Rope::tieTaut(anchor, _hero, false);
    // Box2D does not solve a sleeping body, so a hero at rest has to be woken for the rope to move
    // it.
    _hero->SetAwake(true);
    return true;
}

void LevelSimulation::releaseRope() {
    if (_rope) _rope.destroy();
}

float LevelSimulation::ropeLength() const {
    return _rope ? _rope.maxLength() : 0.0f;
}

void LevelSimulation::setRopeLength(float length) {
    if (_rope) _rope.setMaxLength(length);
}

void LevelSimulation::push(const b2Vec2& force) {
    _hero->ApplyForceToCenter(force, true);
}

void LevelSimulation::setState(const b2Vec2& position, const b2Vec2& velocity, float angularVelocity) {
    // The caller supplies no angle, so the simulated one is kept.
    _hero->SetTransform(position, _hero->GetAngle());
    _hero->SetLinearVelocity(velocity);
    _hero->SetAngularVelocity(angularVelocity);
}

b2Vec2 LevelSimulation::position() const {
    return _hero->GetPosition();
}

b2Vec2 LevelSimulation::velocity() const {
    return _hero->GetLinearVelocity();
}

int LevelSimulation::starIndex(const std::string& name) const {
    for (size_t i = 0; i < _starNames.size(); ++i) {
        if (_starNames[i] == name) return static_cast<int>(i);
    }
    return -1;
}

float LevelSimulation::distanceToStar(int index, bool magnet) const {
    // An unknown star is infinitely far for practical purposes and fails a reach test without a
    // separate check.
    if (index < 0 || static_cast<size_t>(index) >= _stars.size()) return std::numeric_limits<float>::max();
    float distance = shapeDistance(_main, _stars[index]);
    if (magnet && _magnet) distance = std::min(distance, shapeDistance(_magnet, _stars[index]));
    return distance;
}

float LevelSimulation::distanceToFixtures(const std::vector<b2Fixture*>& fixtures, const b2Fixture* own) const {
    // This value is also the answer for an empty list, so a level without such fixtures is never
    // near one.
    float best = std::numeric_limits<float>::max();
    for (const b2Fixture* fixture : fixtures) best = std::min(best, shapeDistance(own, fixture));
    return best;
}

float LevelSimulation::distanceToScore() const {
    return distanceToFixtures(_scoreFixtures, _main);
}

float LevelSimulation::distanceToCatapult() const {
    return distanceToFixtures(_catapults, _main);
}

float LevelSimulation::nearestAnchor(const b2Vec2& point, b2Vec2* anchor) const {
    float best = std::numeric_limits<float>::max();
    for (const b2Body* body : _anchors) {
        const float distance = b2Distance(point, body->GetPosition());
        // Of equally near anchors the first wins. A point that is not a number is never less than
        // best, so it finds no anchor and `anchor` stays unwritten.
        if (distance < best) {
            best = distance;
            if (anchor) *anchor = body->GetPosition();
        }
    }
    return best;
}
