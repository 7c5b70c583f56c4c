/*
 * Binds the opponent's racer to the scene's enemy body, fixtures and images, and gives its
 * per-frame work to the portal, funnel and tail helpers inherited from PlayerObject. create() ties
 * the object's life to init(): a scene without the body yields null, and later calls can count on
 * the setup done there.
 */
#include "game/level/Enemy.h"

#include <box2d/box2d.h>

#include "engine/physics/RubeScene.h"
#include "engine/scene/Sprite.h"
#include "game/level/LevelWorld.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/VRope.h"

Enemy* Enemy::create(const engine::RubeScene* scene, LevelWorld* layer) {
    auto* enemy = new Enemy();
    if (!enemy->init(scene, layer)) {
        enemy->release();
        return nullptr;
    }
    enemy->autorelease();
    return enemy;
}

bool Enemy::init(const engine::RubeScene* scene, LevelWorld* layer) {
    PlayerObject::init(scene, layer);
    _isReplay = true;
    _body = scene ? scene->findBody("enemy") : nullptr;
    // Without a body there is nothing to move or draw, so init fails here and create() releases
    // the half-built object.
    if (!_body) return false;
    _body->SetAngularDamping(1.0f);
    _mainFixture = scene->findFixture("enemy");
    _magnetFixture = scene->findFixture("enemyMagnet");
    if (_mainFixture) {
        b2Filter filter;
        // With group 0, Box2D goes by the bits alone: this fixture meets category 1, and two
        // fixtures with these bits pass through each other because 4 & 1 is 0.
        filter.categoryBits = 4;
        filter.maskBits = 1;
        filter.groupIndex = 0;
        _mainFixture->SetFilterData(filter);
    }
    _imageInfos[0] = layer->getInfoByName("enemy");
    _imageInfos[1] = layer->getInfoByName("enemyBody");
    _imageInfos[2] = layer->getInfoByName("enemyMagnet");
    layer->decorateCarrier(_imageInfos[0], "enemy");
    layer->decorateMagnet(_imageInfos[2], engine::Color4F{1.0f, 0.2f, 0.2f, 1.0f});
    if (_imageInfos[1]) _imageInfos[1]->sprite->setSpriteFrame("img/enemy_0.png");
    return true;
}

void Enemy::update(float dt) {
    if (!_body) return;
    updatePortal(dt, 1.0f, false, false);
    updateFunnel(dt, false);
    updateTail(dt);
}

void Enemy::setMagnetEnabled() {
    _magnetEnabled = true;
    if (_imageInfos[2]) _imageInfos[2]->sprite->setVisible(true);
}

void Enemy::setFunnelEnabled() {
    _funnelEnabled = true;
}

void Enemy::setCatapultEnabled() {
    _catapultEnabled = true;
}

void Enemy::createVRope() {
    // A level nobody sees draws no rope.
    if (!_rope || !_layer->isDrawn()) return;
    // A second call would otherwise leave the earlier rope behind.
    destroyVRope();
    _visualRope = new VRope(_rope, _layer->getRopeSheet("enemyRopeBatch"));
}

void Enemy::stopAnimation() {
    if (!_imageInfos[2]) return;
    if (engine::Node* animation = _imageInfos[2]->sprite->getChildByName("magnetAnimation")) {
        animation->stopAllActions();
    }
}
