/*
 * Runs what a racer does on its ropes and inside the level's zones. Contact handlers translate
 * fixture names into flags and remembered bodies and leave the joints alone, because Box2D's world
 * is locked during contact callbacks. The update methods act on those flags in a later call:
 * updatePortal and updateFunnel tie a rope to the zone's body and shorten it call by call, and
 * before tying, each removes the swing rope and the other zone's rope. updateTail then brings
 * _portalScale to the images.
 */
#include "game/level/PlayerObject.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <string>

#include "engine/base/Values.h"
#include "engine/scene/Sprite.h"
#include "game/core/Facade.h"
#include "game/level/FollowCamera.h"
#include "game/level/LevelWorld.h"
#include "game/level/LevelEvents.h"
#include "game/level/LevelNotes.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Target.h"
#include "game/level/VRope.h"
#include "game/util/Utils.h"

namespace {
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}
bool endsWith(const std::string& text, char last) {
    return !text.empty() && text.back() == last;
}
// Below this distance the funnel lets the racer go into the ring.
constexpr float kGateRelease = 0.3f;
// The funnel rope shrinks this fast, metres per second.
constexpr float kGateRate = 2.0f;
// Racer images are drawn at base scale × portalScale × 2.5: 1 at the resting portal scale.
constexpr float kRestPortalScale = 0.4f;
constexpr float kPortalScaleFactor = 2.5f;
// The camera switches to the portal exit once the racer has shrunk below this.
constexpr float kPortalCameraSwitch = 0.5f;
constexpr float kGateDamping = 3.0f;
}  // namespace

PlayerObject::~PlayerObject() {
    delete _visualRope;
}

bool PlayerObject::init(LevelWorld* layer) {
    return init(nullptr, layer);
}

bool PlayerObject::init(const engine::RubeScene*, LevelWorld* layer) {
    RUBEObject::init(layer);
    _body = nullptr;
    _mainFixture = _magnetFixture = nullptr;
    _currentTarget = _lastTarget = nullptr;
    _portalEntryBody = _portalExitBody = _gateBody = nullptr;
    _rope = _portalRope = _gateRope = engine::Rope();
    _imageInfos[0] = _imageInfos[1] = _imageInfos[2] = nullptr;
    _magnetEnabled = _funnelEnabled = _catapultEnabled = false;
    _atFinish = _atScore = _inPortal = _inGate = _onCatapult = false;
    _portalScale = kRestPortalScale;
    _gateLength = 0.0f;
    return true;
}

void PlayerObject::beginContact(b2Contact* contact) {
    if (!_layer->isMatchRunning()) return;
    handleBeginContact(contact);
}

void PlayerObject::endContact(b2Contact* contact) {
    if (!_layer->isMatchRunning()) return;
    handleEndContact(contact);
}

void PlayerObject::setMagnetEnabled() {}
void PlayerObject::setFunnelEnabled() {}
void PlayerObject::setCatapultEnabled() {}
void PlayerObject::createVRope() {}
void PlayerObject::stopAnimation() {}
void PlayerObject::onBeginContact(b2Fixture*) {}

void PlayerObject::destroyVRope() {
    if (!_visualRope) return;
    _visualRope->removeSprites();
    delete _visualRope;
    _visualRope = nullptr;
}

// Writes `other` only when one of the two bodies is the racer's; on null it is left untouched, so
// callers test the result first.
b2Fixture* PlayerObject::ownFixture(b2Contact* contact, b2Fixture** other) const {
    if (!_body) return nullptr;
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    if (a->GetBody() == _body) {
        *other = b;
        return a;
    }
    if (b->GetBody() == _body) {
        *other = a;
        return b;
    }
    return nullptr;
}

void PlayerObject::handleBeginContact(b2Contact* contact) {
    b2Fixture* other = nullptr;
    b2Fixture* own = ownFixture(contact, &other);
    if (!own) return;
    if (own != _mainFixture) {
        // The magnet fixture reaches only the hook: zones it touches set no flags.
        if (own == _magnetFixture && _magnetEnabled) onBeginContact(other);
        return;
    }
    const std::string& name = LevelWorld::fixtureName(other);
    if (name == "finish") {
        // The racer has to reach the finish first: a score touched while _atFinish is false is
        // ignored, and once _atScore is set a new finish contact no longer sets _atFinish.
        if (!_atScore) _atFinish = true;
    } else if (name == "score") {
        if (_atFinish) _atScore = true;
    } else if (startsWith(name, "portal") && endsWith(name, 'A') &&
               _layer->getFixtureByName(name.substr(0, name.size() - 1) + "B")) {
        // "portal1A" needs a fixture "portal1B" in the scene; without that partner the contact
        // sets no flag.
        _inPortal = true;
        _portalEntryBody = other->GetBody();
        _portalExitBody = _layer->getFixtureByName(name.substr(0, name.size() - 1) + "B")->GetBody();
    } else if (startsWith(name, "gate") && !_inPortal && !_rope) {
        if (_funnelEnabled) {
            _inGate = true;
            _gateBody = other->GetBody();
        }
    } else if (startsWith(name, "catapult")) {
        _onCatapult = true;
    }
    // Comes last so that an override sees the flags already updated.
    onBeginContact(other);
}

void PlayerObject::handleEndContact(b2Contact* contact) {
    b2Fixture* other = nullptr;
    b2Fixture* own = ownFixture(contact, &other);
    if (!own || own != _mainFixture) return;
    const std::string& name = LevelWorld::fixtureName(other);
    if (name == "finish") {
        _atFinish = false;
    } else if (name == "score") {
        _atScore = false;
    } else if (startsWith(name, "portal") && endsWith(name, 'B')) {
        // Only leaving a B fixture clears this; leaving the A side while being drawn in does not,
        // because updatePortal would then drop the rope before moving the racer.
        _inPortal = false;
    } else if (startsWith(name, "gate")) {
        // _gateBody stays, and updateFunnel takes the rope off on its next call.
        if (_inGate && _gateBody) _inGate = false;
    } else if (startsWith(name, "catapult")) {
        _onCatapult = false;
    }
}

bool PlayerObject::createRope(b2Vec2 position) {
    Target* exclude = nullptr;
    if (_isReplay) {
        if (position.x == 0.0f && position.y == 0.0f) position = _body->GetPosition();
    } else {
        position = _body->GetPosition();
        // With anchors at 0.5 m and 1.5 m and the nearer one used last, this shot takes the
        // farther; if the last anchor is the only one in reach, it is taken again.
        exclude = _lastTarget;
    }
    _currentTarget = _layer->getClosestTarget(position, exclude);
    if (!_currentTarget) return false;
    if (_inPortal) return false;
    _lastTarget = _currentTarget;
    if (_rope) _rope.destroy();
    _rope = engine::Rope::tieTaut(_currentTarget->getBody(), _body, false);
    createVRope();
    if (!_isReplay) {
        const b2Vec2& anchor = _currentTarget->getBody()->GetPosition();
        Facade::getInstance()->sendNotification(LevelNotes::kRopeCreated, Utils::V2::create(anchor.x, anchor.y));
        if (LevelEvents* events = _layer->getEvents()) events->ropeShot(_body->GetPosition(), anchor);
    }
    return true;
}

void PlayerObject::destroyRope() {
    destroyVRope();
    if (_rope) _rope.destroy();
    if (_isReplay) return;
    // Sent even when no rope was tied: updatePortal and updateFunnel call this without checking.
    Facade::getInstance()->sendNotification(LevelNotes::kRopeDestroyed);
    if (LevelEvents* events = _layer->getEvents()) events->ropeReleased();
}

void PlayerObject::createPortalRope(b2Body* body) {
    // Only the joint goes here. destroyPortalRope() would also clear _inPortal, and the next
    // updatePortal would then drop the new rope at once.
    if (_portalRope) _portalRope.destroy();
    _portalRope = engine::Rope::tieTaut(body, _body, true);
}

void PlayerObject::destroyPortalRope() {
    if (_portalRope) _portalRope.destroy();
    _inPortal = false;
    _portalEntryBody = nullptr;
    _portalExitBody = nullptr;
}

void PlayerObject::createGateRope(b2Body* body) {
    if (_gateRope) _gateRope.destroy();
    _gateRope = engine::Rope::tieTaut(body, _body, true);
    _body->SetLinearDamping(kGateDamping);
}

void PlayerObject::destroyGateRope() {
    if (_gateRope) _gateRope.destroy();
    _inGate = false;
    _gateBody = nullptr;
    _body->SetLinearDamping(0.0f);
}

void PlayerObject::setHaveStar(bool have) {
    RUBEImageInfo* carrier = carrierImage();
    if (!carrier || !carrier->sprite) return;
    // The carried-star mark shows only while a star is carried.
    carrier->sprite->setVisible(have);
    // This tag is the racer's record of carrying a star, read back by carriesStar(); without a
    // carrier sprite nothing is kept and the answer stays false.
    carrier->sprite->setTag(have ? 1 : 0);
}

bool PlayerObject::carriesStar() const {
    return carrierImage() && carrierImage()->sprite && carrierImage()->sprite->getTag() == 1;
}

void PlayerObject::updatePortal(float dt, float portalRate, bool hero, bool sound) {
    if (_portalRope) {
        if (!_inPortal) {
            destroyPortalRope();
            return;
        }
        // At a rate of 2 and a dt of 0.1, a rope of 0.3 m goes to 0.1 m, and the next step gives
        // -0.1, which moves the racer to the exit.
        const float length = _portalRope.maxLength() - portalRate * dt;
        if (length < 0.0f) {
            // Must come before destroyPortalRope(), which forgets the exit body.
            if (_portalExitBody) _body->SetTransform(_portalExitBody->GetPosition(), _body->GetAngle());
            _body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
            destroyPortalRope();
            return;
        }
        _portalRope.setMaxLength(length);
        // The rope length doubles as the image scale: 0.4 m draws the racer at 1 times its base
        // scale, 0.1 m at 0.25. The camera switch below happens under 0.2 m, as 2.5 × 0.2 = 0.5.
        _portalScale = length;
        if (hero && kPortalScaleFactor * length < kPortalCameraSwitch && _portalExitBody) {
            _layer->getCamera()->setTarget(_portalExitBody);
        }
        return;
    }
    if (_inPortal && _portalEntryBody) {
        if (hero) Facade::getInstance()->sendNotification(LevelNotes::kRemoveJoystic);
        destroyRope();
        destroyGateRope();
        createPortalRope(_portalEntryBody);
        if (sound) Facade::getInstance()->sendNotification(LevelNotes::kPlaySound, engine::String::create("teleport"));
    }
}

void PlayerObject::updateFunnel(float dt, bool hero) {
    if (_gateRope) {
        if (!_inGate || !_gateBody) {
            destroyGateRope();
            return;
        }
        float length = _gateRope.maxLength() - kGateRate * dt;
        const float distance = b2Distance(_body->GetPosition(), _gateBody->GetPosition());
        // A racer nearer than the rope is long would leave it slack, so the length is taken from
        // the distance: 2 m and a dt of 0.1 give 1.8, but at 1.5 m away it becomes 1.3.
        if (length > distance) length = distance - kGateRate * dt;
        if (length < kGateRelease) {
            // This also clears _inGate, so the racer is not caught again until a new gate contact
            // begins.
            destroyGateRope();
        } else {
            _gateRope.setMaxLength(length);
            _gateLength = length;
        }
        return;
    }
    if (_inGate && _gateBody) {
        const float distance = b2Distance(_body->GetPosition(), _gateBody->GetPosition());
        if (distance > kGateRelease && carriesStar()) {
            if (hero) Facade::getInstance()->sendNotification(LevelNotes::kRemoveJoystic);
            destroyRope();
            destroyPortalRope();
            createGateRope(_gateBody);
        }
    }
}

void PlayerObject::updateTail(float dt) {
    // Outside a portal the scale grows back by 1 per second: from 0.1 it takes 0.3 s to reach 0.4,
    // then stays there.
    if (!_inPortal) _portalScale = std::min(_portalScale + dt, kRestPortalScale);
    for (RUBEImageInfo* info : _imageInfos) {
        if (info) info->scale = info->baseScale * _portalScale * kPortalScaleFactor;
    }
    if (_visualRope) {
        _visualRope->update(dt);
        _visualRope->updateSprites();
    }
}
