#include "game/level/Autopilot.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <queue>

#include "engine/app/Director.h"
#include "engine/physics/RubeScene.h"
#include "engine/scene/Sprite.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/Input.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"

namespace {
// The level world's rules as a player learns them.
constexpr float kReach = 2.0f;          // a rope catches an anchor this close
constexpr float kRope = 1.3f;           // the length the auto rope settles at
constexpr float kHop = kRope + kReach;  // anchors this far apart can be swung between
// Free-flight look-ahead.
constexpr float kFlightStep = 1.0f / 60.0f;
// A drop is trusted for at most this long: longer falls bounce off too much on the way.
constexpr int kDropSteps = 60;
// How far above its anchor a swing still reaches an aim, metres.
constexpr float kAboveAnchor = 0.3f;
// Aims farther below an anchor's swing than this are not dropped at (the fall outlasts a trusted drop).
constexpr float kDropHeight = 4.0f;
// A person gives up on an anchor that gets them nowhere after this many seconds.
constexpr float kGiveUpAfter = 8.0f;
constexpr float kGiveUpFall = 4.0f;
// A dive that has not reached its aim by then has missed it.
constexpr float kDiveTime = 1.5f;
// A person's view: the HUD covers this many points at the top of the screen.
constexpr float kHudHeight = 140.0f;
// Anchors the player cannot see yet cost this much more than their distance to the aim.
constexpr float kUnseenCost = 2.0f;
// A person looks again at what is on screen this often, seconds.
constexpr float kLookEvery = 0.25f;
// Share of an aim's radius the autopilot trusts itself to hit.
constexpr float kAimMargin = 0.8f;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

float radiusOf(const b2Fixture* fixture) {
    return fixture && fixture->GetShape()->GetType() == b2Shape::e_circle ? fixture->GetShape()->m_radius
                                                                          : 0.0f;
}

// Whether a ray from a to b crosses a solid fixture of the level (sensors and racers do not count).
class WallFinder : public b2RayCastCallback {
public:
    float ReportFixture(b2Fixture* fixture, const b2Vec2&, const b2Vec2&, float fraction) override {
        if (fixture->IsSensor() || fixture->GetBody()->GetType() != b2_staticBody) return -1.0f;
        hit = true;
        return fraction;
    }
    bool hit = false;
};

// Gathers the broad-phase boxes of the walls (solid fixtures of static bodies) that overlap a box: the only
// fixtures that can stop a WallFinder ray inside it.
class WallGatherer {
public:
    WallGatherer(const b2BroadPhase& broadPhase, std::vector<b2AABB>& walls)
        : _broadPhase(broadPhase), _walls(walls) {}
    bool QueryCallback(int32 proxyId) {
        const auto* proxy = static_cast<const b2FixtureProxy*>(_broadPhase.GetUserData(proxyId));
        const b2Fixture* fixture = proxy->fixture;
        if (!fixture->IsSensor() && fixture->GetBody()->GetType() == b2_staticBody)
            _walls.push_back(_broadPhase.GetFatAABB(proxyId));
        return true;
    }

private:
    const b2BroadPhase& _broadPhase;
    std::vector<b2AABB>& _walls;
};

// Widens a box around a racer's path by more than the racer's side rays reach (and their rounding).
float pathMargin(float radius) {
    return radius * 1.01f + 0.01f;
}
}  // namespace

Autopilot::Limits Autopilot::human(unsigned seed) {
    Limits limits;
    limits.human = true;
    limits.seed = seed;
    return limits;
}

Autopilot::Limits Autopilot::newcomer(unsigned seed) {
    Limits limits = human(seed);
    limits.reaction = 0.35f;
    limits.timingNoise = 0.13f;
    limits.aimNoise = static_cast<float>(28.0 * 3.14159265358979 / 180.0);
    return limits;
}

Autopilot::Autopilot(GameLayer* layer) : Autopilot(layer, Limits{}) {}

Autopilot::Autopilot(GameLayer* layer, const Limits& limits)
    : _layer(layer), _limits(limits), _random(limits.seed) {}

float Autopilot::noise(float spread) {
    if (spread <= 0.0f) return 0.0f;
    return std::uniform_real_distribution<float>(-spread, spread)(_random);
}

bool Autopilot::onScreen(const b2Vec2& point) const {
    const engine::Vec2 q = _layer->convertToWorldSpace(engine::Vec2{point.x, point.y});
    const engine::Size screen = engine::Director::getInstance()->getWinSize();
    return q.x >= 0.0f && q.x <= screen.width && q.y >= 0.0f && q.y <= screen.height - kHudHeight;
}

bool Autopilot::known(const Target* target) const {
    if (!_limits.human || !_limits.onScreenOnly) return true;
    const int i = indexOf(target);
    return (i >= 0 && static_cast<size_t>(i) < _seen.size() && _seen[i]) ||
           onScreen(target->getBody()->GetPosition());
}

void Autopilot::predictSwing(float seconds, b2Vec2& p, b2Vec2& v) const {
    Hero* hero = _layer->getHero();
    const Target* anchor = hero->getCurrentTarget();
    if (!anchor || !hero->isOnRope()) return;
    const b2Vec2 a = anchor->getBody()->GetPosition();
    const float length = std::max(hero->getRope().maxLength(), kRope);
    const b2Vec2 g = _layer->getWorld()->GetGravity();
    for (float t = 0.0f; t < seconds; t += kFlightStep) {
        v += kFlightStep * g;
        p += kFlightStep * v;
        b2Vec2 out = p - a;
        const float d = out.Normalize();
        if (d > length) {
            p = a + length * out;
            const float radial = b2Dot(v, out);
            if (radial > 0.0f) v -= radial * out;
        }
    }
}

void Autopilot::schedule(float delay, bool rope, bool hold, const b2Vec2& direction) {
    float at = _now + std::max(0.0f, delay + noise(_limits.timingNoise));
    if (!_actions.empty()) at = std::max(at, _actions.back().at);
    _actions.push_back({at, rope, hold, direction});
    if (rope) _ropePending = true;
}

void Autopilot::applyDue() {
    Input* input = _layer->getInput();
    while (!_actions.empty() && _actions.front().at <= _now + 1e-6f) {
        const Action action = _actions.front();
        _actions.pop_front();
        if (action.rope) {
            input->setKeyStatus(InputFrame::KEY_ROPE, action.hold);
            // Lifting the finger ends any swipe too.
            if (!action.hold) {
                input->setKeyStatus(InputFrame::KEY_PUSH, false);
                input->setVector({0.0f, 0.0f});
            }
        } else if (input->getKeys() & InputFrame::KEY_ROPE) {
            input->setKeyStatus(InputFrame::KEY_PUSH, true);
            input->setVector({action.direction.x, action.direction.y});
        }
    }
    _ropePending = false;
    for (const Action& action : _actions) _ropePending = _ropePending || action.rope;
}

int Autopilot::indexOf(const Target* target) const {
    const auto& targets = _layer->getTargets();
    for (size_t i = 0; i < targets.size(); ++i) {
        if (targets[i] == target) return static_cast<int>(i);
    }
    return -1;
}

float Autopilot::costOf(const Target* target) const {
    const int i = indexOf(target);
    return i < 0 || static_cast<size_t>(i) >= _cost.size() ? kInfinity : _cost[i];
}

bool Autopilot::wallBetween(const b2Vec2& a, const b2Vec2& b) const {
    b2Vec2 along = b - a;
    if (along.Normalize() < 1e-4f) return false;
    // The racer is a ball: look along its centre and both its sides.
    const float radius = radiusOf(_layer->getHero()->getMainFixture());
    const b2Vec2 side(-along.y * radius, along.x * radius);
    for (const b2Vec2& offset : {b2Vec2(0.0f, 0.0f), side, -side}) {
        WallFinder finder;
        _layer->getWorld()->RayCast(&finder, a + offset, b + offset);
        if (finder.hit) return true;
    }
    return false;
}

std::vector<Autopilot::Aim> Autopilot::currentAims() const {
    std::vector<Aim> aims;
    Hero* hero = _layer->getHero();
    const float racer = radiusOf(hero->getMainFixture());
    if (!_carrying) {
        Star* star = _layer->getCurrentStar();
        if (star && star->isActive()) {
            float reach = radiusOf(star->getFixture()) + racer;
            if (hero->isMagnetEnabled())
                reach = std::max(reach, radiusOf(star->getFixture()) + radiusOf(hero->getMagnetFixture()));
            aims.push_back({star->getFixture()->GetBody()->GetPosition(), reach * kAimMargin, false});
        }
        return aims;
    }
    b2Fixture* score = _layer->getFixtureByName("score");
    if (!score) return aims;
    const b2Vec2 ring = score->GetBody()->GetWorldPoint(static_cast<b2CircleShape*>(score->GetShape())->m_p);
    aims.push_back({ring, (radiusOf(score) + racer) * kAimMargin, true});
    // The portals of the hero's own side whose exit lies just above the ring: a racer diving into one falls
    // through the ring.
    const float side = hero->getStartPosition().x;
    for (const auto& [fixture, name] : _layer->getScene()->fixtureNames()) {
        if (!startsWith(name, "portal") || name.back() != 'A') continue;
        const b2Fixture* exit = _layer->getFixtureByName(name.substr(0, name.size() - 1) + "B");
        if (!exit) continue;
        const b2Vec2 at = fixture->GetBody()->GetPosition();
        const b2Vec2 out = exit->GetBody()->GetPosition();
        if (at.x * side < 0.0f || std::fabs(out.x - ring.x) > 1.0f || out.y < ring.y ||
            out.y > ring.y + 3.0f) {
            continue;
        }
        aims.push_back({at, (radiusOf(fixture) + racer) * kAimMargin, true});
    }
    if (hero->isFunnelEnabled()) {
        if (b2Fixture* gate = _layer->getFixtureByName("gate")) {
            aims.push_back({gate->GetBody()->GetPosition(), radiusOf(gate) * kAimMargin, true});
        }
    }
    return aims;
}

void Autopilot::computeCosts(const std::vector<Aim>& aims) {
    const auto& targets = _layer->getTargets();
    const size_t n = targets.size();
    _cost.assign(n, kInfinity);
    _dropsIn.assign(n, false);
    using Entry = std::pair<float, size_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    std::vector<bool> seen(n);
    for (size_t i = 0; i < n; ++i) seen[i] = known(targets[i]);
    for (size_t i = 0; i < n; ++i) {
        if (!seen[i]) continue;
        const b2Vec2 t = targets[i]->getBody()->GetPosition();
        const b2Vec2 bottom(t.x, t.y - kRope);
        for (const Aim& aim : aims) {
            const float d = b2Distance(aim.point, t);
            float cost = kInfinity;
            bool drop = false;
            // A rope goes slack above its anchor: only aims below about its height are swung through.
            if (std::fabs(d - kRope) < aim.radius && aim.point.y < t.y + kAboveAnchor &&
                !wallBetween(t, aim.point)) {
                // The swing passes it: the higher above the swing's bottom, the more pumping it takes.
                cost = 0.3f * std::max(0.0f, aim.point.y - bottom.y);
            } else if (aim.point.y < bottom.y - 0.2f && aim.point.y > bottom.y - kDropHeight &&
                       std::fabs(aim.point.x - t.x) < 1.2f &&
                       !wallBetween(bottom, aim.point)) {
                // Below: let go over it and drop in.
                cost = 0.5f + std::fabs(aim.point.x - t.x);
                drop = true;
            }
            if (cost < _cost[i]) {
                _cost[i] = cost;
                _dropsIn[i] = drop;
            }
        }
        if (_cost[i] < kInfinity) open.push({_cost[i], i});
    }
    if (open.empty()) {
        // Nothing on screen leads to an aim: head for the anchors nearest to it (the star hint shows where).
        for (size_t i = 0; i < n; ++i) {
            if (!seen[i]) continue;
            for (const Aim& aim : aims) {
                const float cost = kUnseenCost + b2Distance(aim.point, targets[i]->getBody()->GetPosition());
                _cost[i] = std::min(_cost[i], cost);
            }
            if (_cost[i] < kInfinity) open.push({_cost[i], i});
        }
    }
    while (!open.empty()) {
        const auto [cost, j] = open.top();
        open.pop();
        if (cost > _cost[j]) continue;
        const b2Vec2 pj = targets[j]->getBody()->GetPosition();
        for (size_t i = 0; i < n; ++i) {
            const b2Vec2 pi = targets[i]->getBody()->GetPosition();
            const float d = b2Distance(pi, pj);
            if (i == j || !seen[i] || d > kHop || !targets[i]->getBody()->IsEnabled()) continue;
            // From i to j: climbing costs more than falling.
            const float step = d + 0.5f * std::max(0.0f, pj.y - pi.y);
            if (cost + step < _cost[i] && !wallBetween(pi, pj)) {
                _cost[i] = cost + step;
                open.push({_cost[i], i});
            }
        }
    }
}

void Autopilot::replan() {
    _aims = currentAims();
    computeCosts(_aims);
}

Autopilot::Path& Autopilot::pathFrom(const b2Vec2& p, const b2Vec2& v) const {
    for (size_t i = 0; i < _pathCount; ++i) {
        Path& path = _paths[i];
        if (std::memcmp(&path.start, &p, sizeof p) == 0 && std::memcmp(&path.velocity, &v, sizeof v) == 0)
            return path;
    }
    if (_pathCount == _paths.size()) _paths.emplace_back();
    Path& path = _paths[_pathCount++];
    path.start = p;
    path.velocity = v;
    const b2Vec2 g = _layer->getWorld()->GetGravity();
    b2Vec2 at = p, speed = v;
    path.points[0] = at;
    path.velocities[0] = speed;
    b2AABB box{at, at};
    for (int i = 0; i < kFlightSteps; ++i) {
        speed += kFlightStep * g;
        at = at + kFlightStep * speed;
        path.points[i + 1] = at;
        path.velocities[i + 1] = speed;
        path.blocked[i] = -1;
        box.lowerBound = b2Min(box.lowerBound, at);
        box.upperBound = b2Max(box.upperBound, at);
    }
    path.bounds = box;
    const float margin = pathMargin(radiusOf(_layer->getHero()->getMainFixture()));
    box.lowerBound -= b2Vec2(margin, margin);
    box.upperBound += b2Vec2(margin, margin);
    path.walls.clear();
    const b2BroadPhase& broadPhase = _layer->getWorld()->GetContactManager().m_broadPhase;
    WallGatherer gatherer(broadPhase, path.walls);
    broadPhase.Query(&gatherer, box);
    return path;
}

bool Autopilot::blockedAt(Path& path, int step) const {
    signed char& blocked = path.blocked[step];
    if (blocked >= 0) return blocked != 0;
    const b2Vec2& a = path.points[step];
    const b2Vec2& b = path.points[step + 1];
    // A ray only meets fixtures whose broad-phase box overlaps its own: with no wall's box near the step,
    // none of the step's rays can be stopped.
    const float margin = pathMargin(radiusOf(_layer->getHero()->getMainFixture()));
    b2AABB stepBox;
    stepBox.lowerBound = b2Min(a, b) - b2Vec2(margin, margin);
    stepBox.upperBound = b2Max(a, b) + b2Vec2(margin, margin);
    bool near = false;
    for (const b2AABB& wall : path.walls) {
        if (b2TestOverlap(wall, stepBox)) {
            near = true;
            break;
        }
    }
    blocked = near && wallBetween(a, b) ? 1 : 0;
    return blocked != 0;
}

bool Autopilot::flightReaches(const b2Vec2& p, const b2Vec2& v, const Aim& aim) const {
    static_assert(kDropSteps <= kFlightSteps, "a drop is looked at along the flight path");
    Path& path = pathFrom(p, v);
    for (int i = 0; i < kDropSteps; ++i) {
        if (blockedAt(path, i)) return false;
        const b2Vec2& at = path.points[i + 1];
        if (b2Distance(at, aim.point) < aim.radius) return true;
        if (at.y < aim.point.y - 1.0f && path.velocities[i + 1].y < 0.0f) return false;
    }
    return false;
}

const Target* Autopilot::flightTarget(const b2Vec2& p, const b2Vec2& v, const Target* from) const {
    Path& path = pathFrom(p, v);
    const float limit = costOf(from) - 0.5f;
    // The closest anchor is taken only when it is cheaper and in a comfortable reach, so a point with no
    // cheaper anchor (other than `from`) about that near needs no closest-anchor search.
    constexpr float kNear = kReach * 0.9f + 0.01f;
    _nearAnchors.clear();
    for (const Target* target : _layer->getTargets()) {
        if (target == from) continue;
        const b2Vec2 at = target->getBody()->GetPosition();
        if (at.x >= path.bounds.lowerBound.x - kReach && at.x <= path.bounds.upperBound.x + kReach &&
            at.y >= path.bounds.lowerBound.y - kReach && at.y <= path.bounds.upperBound.y + kReach &&
            costOf(target) < limit) {
            _nearAnchors.push_back(at);
        }
    }
    for (int i = 0; i < kFlightSteps; ++i) {
        if (blockedAt(path, i)) return nullptr;
        const b2Vec2& at = path.points[i + 1];
        const bool near = std::any_of(_nearAnchors.begin(), _nearAnchors.end(), [&](const b2Vec2& anchor) {
            const b2Vec2 d = at - anchor;
            return d.x * d.x + d.y * d.y <= kNear * kNear;
        });
        if (!near) continue;
        // Within a comfortable reach: a rope shot there holds.
        const Target* closest = _layer->getClosestTarget(at, const_cast<Target*>(from));
        if (closest && closest != from && costOf(closest) < limit &&
            b2Distance(at, closest->getBody()->GetPosition()) < kReach * 0.9f) {
            return closest;
        }
    }
    return nullptr;
}

void Autopilot::swipe(const b2Vec2& direction) {
    b2Vec2 d = direction;
    if (d.Normalize() < b2_epsilon) return;
    if (_limits.human) {
        // A swipe follows the motion by eye: a little late or early, a little off its line.
        const float turn = noise(_limits.aimNoise);
        const b2Vec2 aimed(d.x * std::cos(turn) - d.y * std::sin(turn), d.x * std::sin(turn) + d.y * std::cos(turn));
        schedule(0.0f, false, false, aimed);
        _sinceSwipe = 0.0f;
        return;
    }
    Input* input = _layer->getInput();
    input->setKeyStatus(InputFrame::KEY_PUSH, true);
    input->setVector({d.x, d.y});
    _sinceSwipe = 0.0f;
}

bool Autopilot::onRope(float dt) {
    Hero* hero = _layer->getHero();
    const Target* anchor = hero->getCurrentTarget();
    if (anchor != _anchor) {
        _anchor = anchor;
        _onTarget = 0.0f;
    }
    _onTarget += dt;
    b2Body* body = hero->getBody();
    const b2Vec2 p = body->GetPosition();
    const b2Vec2 v = body->GetLinearVelocity();
    const float cost = costOf(anchor);

    if (!hero->isAutoRope()) {
        const float length = hero->getRope().maxLength();
        const float ratio = length > kRope + 0.02f ? -1.0f : (length < kRope - 0.02f ? 1.0f : 0.0f);
        _layer->getInput()->setRatioValue(InputFrame::RATIO_ROPE, ratio);
    }

    // A person lets go on the swing's rhythm: the release lands a reaction time after the decision, so it
    // is decided on where the swing will be then; the timing noise may still spoil it.
    auto reaches = [&](const Aim& aim) {
        if (!_limits.human) return flightReaches(p, v, aim);
        b2Vec2 q = p, w = v;
        predictSwing(_limits.reaction, q, w);
        return flightReaches(q, w, aim);
    };
    for (const Aim& aim : _aims) {
        if (reaches(aim)) {
            _diving = true;
            _diveTime = 0.0f;
            _dive = aim;
            _status = "letting go towards the aim";
            return false;
        }
    }
    if (cost > 0.0f) {
        const Target* next = _layer->getClosestTarget(p, const_cast<Target*>(anchor));
        if (next && next != anchor && costOf(next) < cost - 0.01f) {
            _pressNext = true;
            _status = "switching to " + next->getId();
            return false;
        }
        b2Vec2 q = p, w = v;
        if (_limits.human) predictSwing(_limits.reaction, q, w);
        if (const Target* catchAt = flightTarget(q, w, anchor)) {
            _catch = catchAt;
            _status = "flying to " + catchAt->getId();
            return false;
        }
    }
    // Stuck on an anchor that leads nowhere: let go and starts again from the top (falling out
    // of the level puts the hero back at its start).
    if (cost > 0.0f && _onTarget > kGiveUpAfter) {
        _status = "giving up on " + anchor->getId();
        _diving = true;
        // Long enough to fall out of the bottom.
        _diveTime = kDiveTime - kGiveUpFall;
        _dive = {b2Vec2(p.x, -100.0f), 0.0f, false};
        return false;
    }
    // Pump the swing along the motion; at a goal anchor whose aim lies below, calm it after a while so the
    // drop can be timed.
    const float speed = v.Length();
    const int index = indexOf(anchor);
    const bool calm = index >= 0 && _dropsIn[index] && _onTarget > 2.0f;
    if (_sinceSwipe >= _limits.swipeEvery) {
        if (calm && speed > 0.8f) {
            swipe(-v);
        } else if (!calm && speed < _limits.topSpeed) {
            swipe(speed > 0.05f ? v : b2Vec2(1.0f, 0.0f));
        }
    }
    _status = "swinging on " + anchor->getId();
    return true;
}

bool Autopilot::offRope(float dt) {
    Hero* hero = _layer->getHero();
    b2Body* body = hero->getBody();
    const b2Vec2 p = body->GetPosition();
    const b2Vec2 v = body->GetLinearVelocity();
    _anchor = nullptr;
    if (_pressNext) {
        _pressNext = false;
        return true;
    }
    if (hero->isInPortal() || hero->getGateRope() || hero->isInGate()) {
        _diving = false;
        _status = "travelling";
        return false;
    }
    if (_diving) {
        _diveTime += dt;
        // Keep off the rope until the aim is passed, or lost.
        if ((p.y < _dive.point.y - 1.0f && v.y < 0.0f) || _diveTime > kDiveTime) {
            _diving = false;
        } else {
            _status = "diving";
            return false;
        }
    }
    if (_carrying) {
        // Just out of a portal above the ring: fall through it.
        for (const Aim& aim : _aims) {
            if (aim.scores && std::fabs(p.x - aim.point.x) < 1.0f && p.y > aim.point.y &&
                p.y < aim.point.y + 3.0f && flightReaches(p, v, aim)) {
                _status = "falling into the ring";
                return false;
            }
        }
    }
    if (_catch) {
        const Target* closest = _layer->getClosestTarget(p, hero->getLastTarget());
        if (closest && (closest == _catch || costOf(closest) < costOf(hero->getLastTarget()))) {
            _catch = nullptr;
            return true;
        }
        if (p.y > _catch->getBody()->GetPosition().y - 2.5f) {
            _status = "waiting for " + _catch->getId();
            return false;
        }
        _catch = nullptr;
    }
    // Falling with no plan: catch whatever comes in reach (or launch from a catapult pad).
    _status = "catching";
    return true;
}

void Autopilot::update(float dt) {
    Hero* hero = _layer ? _layer->getHero() : nullptr;
    // Without a match there is no input to steer with.
    if (!hero || !hero->getBody() || !_layer->getWorld() || !_layer->getInput()) return;
    std::lock_guard<GameLayer::WorldLock> lock(_layer->getWorldLock());
    // Paths are the world's as it stands in this frame.
    _pathCount = 0;
    _sinceSwipe += dt;
    _now += dt;
    bool lookAgain = false;
    if (_limits.human) {
        applyDue();
        // A decided press or release is under way: nothing new is decided until it lands.
        if (_ropePending) return;
        // What is on screen changes as the camera moves: look again now and then.
        _sinceReplan += dt;
        if (_limits.onScreenOnly && _sinceReplan >= kLookEvery) {
            _sinceReplan = 0.0f;
            // Anchors once seen are remembered.
            const auto& targets = _layer->getTargets();
            _seen.resize(targets.size(), false);
            for (size_t i = 0; i < targets.size(); ++i) {
                if (_seen[i] || !onScreen(targets[i]->getBody()->GetPosition())) continue;
                _seen[i] = true;
                lookAgain = true;
            }
        }
    }
    // Put back at the start (it fell out): whatever it was doing is over.
    const b2Vec2 at = hero->getBody()->GetPosition();
    if (b2Distance(at, hero->getStartPosition()) < 1e-3f && hero->getBody()->GetLinearVelocity().LengthSquared() == 0.0f) {
        _diving = false;
        _catch = nullptr;
    }
    RUBEImageInfo* carrier = _layer->getInfoByName("head");
    const bool carrying = carrier && carrier->sprite->getTag() == 1;
    const void* star = _layer->getCurrentStar();
    const bool starActive = _layer->getCurrentStar() && _layer->getCurrentStar()->isActive();
    if (carrying != _carrying || star != _star || _cost.empty() ||
        (!carrying && !starActive && !_aims.empty())) {
        _carrying = carrying;
        _star = star;
        _diving = false;
        _catch = nullptr;
        replan();
    } else if (lookAgain) {
        replan();
    }
    const bool hold = hero->isOnRope() ? onRope(dt) : offRope(dt);
    if (!_limits.human) {
        _layer->getInput()->setKeyStatus(InputFrame::KEY_ROPE, hold);
    } else if (hold != _held) {
        _held = hold;
        // Catching a rope reacts to what comes in reach; a release was decided on where the swing will be
        // a reaction time from now (see onRope).
        schedule(_limits.reaction, true, hold, b2Vec2(0.0f, 0.0f));
    }
}
