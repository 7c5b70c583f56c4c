/*
 * Drives the practice hero. Each frame either holds the rope, adjusting its length or applying a
 * push, or lets go of it, and then advances the tail. Contacts go straight to the shared handlers,
 * without the match-started test.
 */
#include "game/level/TutorialHero.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "game/core/Facade.h"
#include "game/level/FollowCamera.h"
#include "game/level/LevelWorld.h"
#include "game/level/InputFrame.h"
#include "game/level/LevelNotes.h"

namespace {
constexpr float kMinRope = 0.7f;
constexpr float kMaxRope = 2.0f;
constexpr float kSettledRope = 1.3f;
constexpr float kSettleRate = 0.5f;
}  // namespace

TutorialHero* TutorialHero::create(const engine::RubeScene* scene, LevelWorld* layer) {
    auto* hero = new TutorialHero();
    if (!hero->init(scene, layer)) {
        hero->release();
        return nullptr;
    }
    hero->autorelease();
    return hero;
}

bool TutorialHero::init(const engine::RubeScene* scene, LevelWorld* layer) {
    if (!Hero::init(scene, layer)) return false;
    _moveLocked = false;
    _ropeLock = RopeFree;
    return true;
}

void TutorialHero::beginContact(b2Contact* contact) {
    handleBeginContact(contact);
}

void TutorialHero::endContact(b2Contact* contact) {
    handleEndContact(contact);
}

void TutorialHero::update(float dt) {
    if (!_body) return;
    scoreAndHighlight();
    InputFrame frame;
    getFrame(frame);
    if (frame.isSet(InputFrame::KEY_ROPE) && !_inPortal && !_gateRope) {
        // A false result ends the frame at once, so updateTail is skipped as well.
        if (!holdRope(frame, b2Vec2(0.0f, 1.0f), false)) return;
        bool lengthChanged = false;
        if (_rope) {
            // Clamping comes first, then settling: with dt 0.1 a 2.5 m rope becomes 2.0 and then
            // 1.95 m, and later frames stop at exactly 1.3. A rope between 0.7 and 1.3 m keeps its
            // length, as settling only shortens.
            float length = std::clamp(_rope.maxLength(), kMinRope, kMaxRope);
            if (length > kSettledRope) length = std::max(length - dt * kSettleRate, kSettledRope);
            if (length != _rope.maxLength()) {
                changeRopeLength(length);
                lengthChanged = true;
            }
        }
        // In a frame that changed the length, a push is neither applied nor consumed here.
        if (!lengthChanged && frame.isSet(InputFrame::KEY_PUSH)) {
            const b2Vec2 force = pushForce(frame);
            if (!_moveLocked) applyPush(force);
            consumePush();
        }
        // Box2D does not simulate a sleeping body, so the hero is kept awake while the rope key is
        // held.
        _body->SetAwake(true);
    } else {
        // The portal entry tells the joystick to let go but plays no sound here.
        letGo(dt, false);
    }
    updateTail(dt);
}

void TutorialHero::reset() {
    _lastTarget = _currentTarget = nullptr;
    if (_rope) destroyRope();
    _atFinish = _atScore = _inPortal = false;
    _body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    _body->SetAngularVelocity(0.0f);
    _body->SetTransform(_startPosition, 0.0f);
    _layer->getCamera()->setTarget(nullptr);
    Facade::getInstance()->sendNotification(LevelNotes::kHeroResetted);
}
