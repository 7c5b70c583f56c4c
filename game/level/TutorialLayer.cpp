/*
 * Runs the practice level on the base game layer with a fixed level number, its own hero type and
 * its own frame step. afterLoadProcessing fills the layer from the scene; each update then steps
 * the physics, moves the images to their bodies, updates the hero and checks the bounds. While
 * paused, none of this happens.
 */
#include "game/level/TutorialLayer.h"

#include <box2d/box2d.h>

#include "engine/physics/RubeScene.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "game/level/GameSceneContactListener.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/TutorialHero.h"

namespace {
// The level file of the practice level: "level999.json".
constexpr int kTutorialLevel = 999;
}  // namespace

TutorialLayer* TutorialLayer::create(engine::Node* parent, LevelEvents* events) {
    auto* layer = new TutorialLayer();
    if (!layer->init(parent, events)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

bool TutorialLayer::init(engine::Node* parent, LevelEvents* events) {
    return GameLayer::init(kTutorialLevel, parent, events);
}

TutorialHero* TutorialLayer::getHero() const {
    // The cast is unchecked and relies on afterLoadProcessing having stored a TutorialHero in
    // _hero; null stays null.
    return static_cast<TutorialHero*>(GameLayer::getHero());
}

Target* TutorialLayer::getTarget(const std::string& name) const {
    for (Target* target : _targets) {
        if (target->getId() == name) return target;
    }
    return nullptr;
}

void TutorialLayer::setHeroConfig(bool, bool, bool) {
    showAnimation("finishRing", "gravityHero", false);
    showAnimation("pedestal_A", "", false);
}

void TutorialLayer::createRandomStar() {
    createStar("star_0_A");
}

void TutorialLayer::afterLoadProcessing(const engine::RubeScene* scene) {
    // Images come before stars because Star::init looks its image up by name to hide it.
    loadImages(scene);
    addRopeSheets();
    assignRetained(_hero, static_cast<Hero*>(TutorialHero::create(scene, this)));
    takeFixtureNames(scene);
    loadTargetsAndStars(scene, false);
}

void TutorialLayer::clear() {
    dropLevel();
}

void TutorialLayer::update(float dt) {
    if (isPaused()) return;
    if (_world) {
        // Steps by the frame's own dt, with 8 velocity and 3 position iterations.
        _world->Step(dt, 8, 3);
        setImagePositionsFromPhysicsBodies();
    }
    if (_hero) {
        _hero->update(dt);
        checkBounds();
    }
}
