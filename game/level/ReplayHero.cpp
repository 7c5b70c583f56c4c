#include "game/level/ReplayHero.h"

#include <box2d/box2d.h>

#include "game/level/FollowCamera.h"
#include "game/level/LevelWorld.h"
#include "game/level/Target.h"

ReplayHero* ReplayHero::create(const engine::RubeScene* scene, LevelWorld* layer) {
    auto* hero = new ReplayHero();
    if (!hero->init(scene, layer)) {
        hero->release();
        return nullptr;
    }
    hero->autorelease();
    return hero;
}

bool ReplayHero::init(const engine::RubeScene* scene, LevelWorld* layer) {
    if (!Hero::init(scene, layer)) return false;
    // Ropes come from the run, aimed where it says, and tell nobody.
    _isReplay = true;
    return true;
}

void ReplayHero::update(float dt) {
    if (!_body) return;
    // The view the player had: the anchor while on the rope, the racer in flight.
    if (FollowCamera* camera = _layer->getCamera()) {
        if (_rope && _currentTarget) {
            camera->setTarget(_currentTarget->getBody());
        } else if (!_inPortal) {
            camera->setTarget(_body);
        }
    }
    updatePortal(dt, 2.0f, true, false);
    updateFunnel(dt, true);
    updateTail(dt);
}

void ReplayHero::reset() {
    if (_rope) destroyRope();
    destroyPortalRope();
    destroyGateRope();
    _atFinish = _atScore = false;
    _body->SetLinearVelocity(b2Vec2(0.0f, 0.0f));
    _body->SetAngularVelocity(0.0f);
    _body->SetTransform(_startPosition, 0.0f);
}

void ReplayHero::onBeginContact(b2Fixture*) {}
