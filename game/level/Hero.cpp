/*
 * Drives the player's racer. Each update() first scores a carried star, then turns a copy of the
 * input into a rope, a push or a catapult throw, or lets go. Stars are picked up separately, when
 * a contact begins, and the tag on the head image carries that fact over to the scoring in a later
 * update. Events go out as notifications and, when the level is played in a match, most also as
 * calls to its LevelEvents.
 */
#include "game/level/Hero.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/base/Values.h"
#include "engine/physics/RubeScene.h"
#include "engine/scene/Sprite.h"
#include "game/core/Facade.h"
#include "game/level/FollowCamera.h"
#include "game/level/LevelWorld.h"
#include "game/level/Input.h"
#include "game/level/InputFrame.h"
#include "game/level/LevelEvents.h"
#include "game/level/LevelNotes.h"
#include "game/level/LevelProfile.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/VRope.h"
#include "game/util/Utils.h"

namespace {
// Rope length limits and the auto-rope resting length, metres.
constexpr float kMinRope = 0.7f;
constexpr float kMaxRope = 2.0f;
constexpr float kAutoRope = 1.3f;
// Metres per second the auto rope shortens by.
constexpr float kAutoRopeRate = 0.5f;
// Share of the swipe's agreement with the motion that becomes the push force.
constexpr float kPushFactor = 0.2f;
// Stands in for an exactly zero velocity component so a push always has a direction.
constexpr float kZeroVelocity = 0.01f;
const engine::Color3B kHighlight{236, 194, 255};
const engine::Color3B kPlain{252, 248, 255};

void send(const char* name, engine::Ref* body = nullptr) {
    Facade::getInstance()->sendNotification(name, body);
}
}  // namespace

// The new object is released if init() fails; otherwise it is autoreleased, so a caller that keeps
// the hero has to retain it.
Hero* Hero::create(const engine::RubeScene* scene, LevelWorld* layer) {
    auto* hero = new Hero();
    if (!hero->init(scene, layer)) {
        hero->release();
        return nullptr;
    }
    hero->autorelease();
    return hero;
}

// Fails without a scene or a body named "head"; the fixtures and images may be missing, and their
// later uses here check for that.
bool Hero::init(const engine::RubeScene* scene, LevelWorld* layer) {
    PlayerObject::init(scene, layer);
    _autoRope = LevelProfile::isAutoRope();
    _body = scene ? scene->findBody("head") : nullptr;
    if (!_body) return false;
    _body->SetAngularDamping(1.0f);
    // The place where the level file puts the head is where reset() returns it.
    _startPosition = _body->GetPosition();
    _mainFixture = scene->findFixture("head");
    _magnetFixture = scene->findFixture("headMagnet");
    if (_mainFixture) {
        b2Filter filter;
        // Box2D needs each side's mask to accept the other's category. The head therefore touches
        // fixtures of category 1 whose mask includes 2, while two fixtures with this filter ignore
        // each other (1 & 2 is 0).
        filter.categoryBits = 2;
        filter.maskBits = 1;
        filter.groupIndex = 0;
        _mainFixture->SetFilterData(filter);
    }
    _imageInfos[0] = layer->getInfoByName("head");
    _imageInfos[1] = layer->getInfoByName("headBody");
    _imageInfos[2] = layer->getInfoByName("headMagnet");
    layer->decorateCarrier(_imageInfos[0], "head");
    layer->decorateMagnet(_imageInfos[2], engine::Color4F{0.2f, 1.0f, 0.0f, 1.0f});
    if (_imageInfos[1]) {
        _imageInfos[1]->sprite->setSpriteFrame("img/skin_" + std::to_string(LevelProfile::currentSkin()) +
                                               ".png");
    }
    return true;
}

void Hero::setMagnetEnabled() {
    _magnetEnabled = true;
    if (_imageInfos[2]) _imageInfos[2]->sprite->setVisible(true);
}

void Hero::setFunnelEnabled() {
    _funnelEnabled = true;
}

void Hero::setCatapultEnabled() {
    _catapultEnabled = true;
}

void Hero::createVRope() {
    // A level nobody sees draws no rope.
    if (!_rope || !_layer->isDrawn()) return;
    // The old drawn rope goes first, so calling this again replaces it instead of adding a second
    // one.
    destroyVRope();
    _visualRope = new VRope(_rope, _layer->getRopeSheet("heroRopeBatch"));
}

void Hero::stopAnimation() {
    if (!_imageInfos[2]) return;
    if (engine::Node* animation = _imageInfos[2]->sprite->getChildByName("magnetAnimation")) {
        animation->stopAllActions();
    }
}

// Clears only the input; the body keeps the speed it has.
void Hero::stop() {
    if (Input* input = _layer->getInput()) input->reset();
}

bool Hero::getFrame(InputFrame& frame) const {
    const Input* input = _layer->getInput();
    frame = input ? input->frame() : InputFrame{};
    return true;
}

void Hero::onBeginContact(b2Fixture* fixture) {
    grabStar(fixture);
}

void Hero::grabStar(b2Fixture* fixture) {
    Star* star = _layer->getStarByFixture(fixture);
    if (!star || star->getType() != Star::HeroSide || !star->isActive()) return;
    // Deactivated before anything is announced, so another contact with the same star ends at the
    // check above.
    star->setActive(false);
    send(LevelNotes::kStarGrabbed, engine::String::create(star->getId()));
    if (LevelEvents* events = _layer->getEvents()) events->starGrabbed(star->getId());
    send(LevelNotes::kUpdateStarHint, Utils::V2::create(0.0f, 0.0f));
    if (RUBEImageInfo* head = carrierImage()) {
        head->sprite->setVisible(true);
        head->sprite->setTag(1);
    }
    send(LevelNotes::kPlaySound, engine::String::create("get_coin"));
}

void Hero::scoreAndHighlight() {
    // Both flags and a carried star are needed. The mark is cleared before the score is sent, so
    // one star cannot score again on the next update.
    if (_atFinish && _atScore && carriesStar()) {
        // The scored star leaves the hero: its mark goes with it.
        carrierImage()->sprite->setTag(0);
        carrierImage()->sprite->setVisible(false);
        send(LevelNotes::kAddPlayerScore);
        send(LevelNotes::kPlaySound, engine::String::create("big_circle"));
    }
    // The anchor just let go comes back only when no other is in reach; in that case nothing is
    // lit and all targets turn plain.
    Target* closest = _layer->getClosestTarget(_body->GetPosition(), _lastTarget);
    if (!closest) return;
    for (RUBEImageInfo* info : _layer->getAllInfoByName("target")) {
        const bool lit = closest != _lastTarget && info->body == closest->getBody();
        info->sprite->setColor(lit ? kHighlight : kPlain);
    }
}

// Returns true only while the hero hangs on a rope. After a catapult throw, or when no rope can be
// made, it returns false and update() ends there.
bool Hero::holdRope(const InputFrame&, b2Vec2 catapultForce, bool boostedCatapult) {
    if (!_rope && _onCatapult) {
        if (boostedCatapult) send(LevelNotes::kRemoveJoystic);
        _body->ApplyForceToCenter(catapultForce, true);
        _layer->getCamera()->setTarget(_body);
        send(LevelNotes::kForceApplyed, Utils::V2::create(catapultForce.x, catapultForce.y));
        if (LevelEvents* events = _layer->getEvents()) events->pushed(catapultForce);
        return false;
    }
    if (!_currentTarget) {
        if (!createRope(b2Vec2(0.0f, 0.0f))) return false;
        send(LevelNotes::kPlaySound, engine::String::create("grab"));
    }
    // Relies on createRope() having set `_currentTarget` whenever it reports success.
    _layer->getCamera()->setTarget(_currentTarget->getBody());
    return true;
}

// Projects the swipe on the direction of motion, so a push speeds up or brakes but never turns the
// hero. Moving at (3, 4), direction (0.6, 0.8), a swipe of (10, 0) agrees by 6 and gives the force
// (0.72, 0.96). A swipe against the motion makes the factor negative, and one at right angles
// gives almost nothing.
b2Vec2 Hero::pushForce(const InputFrame& frame) const {
    b2Vec2 v = _body->GetLinearVelocity();
    if (v.x == 0.0f) v.x = kZeroVelocity;
    if (v.y == 0.0f) v.y = kZeroVelocity;
    v.Normalize();
    const float h = v.x * frame.vectorX + v.y * frame.vectorY;
    return b2Vec2(v.x * kPushFactor * h, v.y * kPushFactor * h);
}

void Hero::applyPush(const b2Vec2& force) {
    _body->ApplyForceToCenter(force, true);
    send(LevelNotes::kForceApplyed, Utils::V2::create(force.x, force.y));
    LevelEvents* events = _layer->getEvents();
    if (events) events->pushed(force);
    if (_rope) {
        send(LevelNotes::kRopeLenthChanged, engine::Float::create(_rope.maxLength()));
        if (events) events->ropeLengthChanged(_rope.maxLength());
    }
}

void Hero::consumePush() {
    Input* input = _layer->getInput();
    if (!input) return;
    // Cleared in the shared input, not in the caller's copy, so one swipe pushes in one update
    // only.
    input->setKeyStatus(InputFrame::KEY_PUSH, false);
    input->setVector(engine::Vec2{});
}

void Hero::changeRopeLength(float length) {
    _rope.setMaxLength(length);
    // The drawn rope is built from the physical one, so it is made anew for the new length.
    destroyVRope();
    createVRope();
    send(LevelNotes::kRopeLenthChanged, engine::Float::create(length));
    if (LevelEvents* events = _layer->getEvents()) events->ropeLengthChanged(length);
}

// Runs on every update without a held rope, not just at the moment of release. The anchor moves to
// `_lastTarget` before the rope is destroyed, and only if there is one, so later calls do not wipe
// it.
void Hero::letGo(float dt, bool portalSound) {
    if (!_inPortal && _layer->getCamera()->getTarget()) _layer->getCamera()->setTarget(_body);
    if (_currentTarget) {
        _lastTarget = _currentTarget;
        _currentTarget = nullptr;
    }
    if (_rope) destroyRope();
    updatePortal(dt, 2.0f, true, portalSound);
    updateFunnel(dt, true);
}

void Hero::update(float dt) {
    if (!_body) return;
    scoreAndHighlight();
    InputFrame frame;
    getFrame(frame);
    // Inside a portal or on a gate rope a held key counts as released.
    if (frame.isSet(InputFrame::KEY_ROPE) && !_inPortal && !_gateRope) {
        const b2Vec2 catapult = _catapultEnabled ? b2Vec2(1.0f, 20.0f) : b2Vec2(0.0f, 1.0f);
        if (!holdRope(frame, catapult, _catapultEnabled)) return;
        if (_rope) {
            float length = _rope.maxLength();
            if (_autoRope) {
                // A short rope jumps to 1.3 m at once, while a long one shrinks gradually: from
                // 2.0 m it takes 1.4 s. The max() stops the last step from overshooting.
                if (length < kAutoRope) length = kAutoRope;
                if (length > kAutoRope) length = std::max(length - dt * kAutoRopeRate, kAutoRope);
            } else {
                // The ratio acts as metres per second: 1 lengthens the rope by about 0.017 m in a
                // frame of 1/60 s, and a negative one shortens it.
                length += dt * frame.ratio[InputFrame::RATIO_ROPE];
            }
            length = std::clamp(length, kMinRope, kMaxRope);
            // Skipping an unchanged length avoids rebuilding the drawn rope and reporting it on
            // every update.
            if (length != _rope.maxLength()) changeRopeLength(length);
        }
        if (frame.isSet(InputFrame::KEY_PUSH)) {
            // Comes after the length change, so the length that applyPush() reports is the new
            // one.
            applyPush(pushForce(frame));
            consumePush();
        }
        // Box2D does not move a sleeping body, so a hero hanging still is kept awake to follow its
        // rope.
        _body->SetAwake(true);
    } else {
        letGo(dt);
    }
    updateTail(dt);
}

// Must run outside a world step, because Box2D does not allow SetTransform() while the world is
// locked. The rope goes before the move so that it cannot pull on the hero at the start point.
void Hero::reset() {
    _lastTarget = _currentTarget = nullptr;
    if (_rope) destroyRope();
    _atFinish = _atScore = _inPortal = false;
    if (carriesStar()) {
        carrierImage()->sprite->setTag(0);
        carrierImage()->sprite->setVisible(false);
        // The carried star was deactivated when it was grabbed, so the hero needs a new one to go
        // for.
        _layer->createRandomStar();
    }
    // Without this the hero would leave the start point with the speed and spin it had before.
    _body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    _body->SetAngularVelocity(0.0f);
    _body->SetTransform(_startPosition, 0.0f);
    // The camera follows the hero back to the start at once, in this very frame.
    _layer->getCamera()->setTarget(_body);
    _layer->getCamera()->jumpTo(engine::Vec2{_startPosition.x, _startPosition.y});
    send(LevelNotes::kHeroResetted);
    if (LevelEvents* events = _layer->getEvents()) events->heroReset();
}
