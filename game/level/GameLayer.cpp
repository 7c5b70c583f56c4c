/*
 * Builds one playable level from its JSON scene and runs it: loading turns images into sprites and
 * named bodies into racers, anchors and stars, and update() then advances the physics in fixed
 * steps. In a step the world moves first, then the match clock, the sprites and the racers, and
 * last the hero's bounds are checked, with the world lock held throughout; the match hears of the
 * step's end after the lock is gone. Sprites follow the bodies, so game code changes an image
 * through its RUBEImageInfo or the sprite's tag. Teardown runs from the users of the world down to
 * the world itself.
 */
#include "game/level/GameLayer.h"

#include <box2d/box2d.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>

#include "engine/action/ScaleTo.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerKeyboard.h"
#include "engine/io/FileUtils.h"
#include "engine/physics/RubeScene.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteBatchNode.h"
#include "engine/ui/LayoutLoader.h"
#include "game/core/Facade.h"
#include "game/level/Enemy.h"
#include "game/level/FollowCamera.h"
#include "game/level/GameSceneContactListener.h"
#include "game/level/Hero.h"
#include "game/level/ReplayHero.h"
#include "game/level/Input.h"
#include "game/level/LevelDecor.h"
#include "game/level/LevelEvents.h"
#include "game/level/LevelNotes.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/util/Utils.h"

using engine::Vec2;

namespace {
// A target farther than this from the racer is out of reach, metres.
constexpr float kReach = 2.0f;
// Points per metre at a window width of 1: 100 at the design width of 640.
constexpr float kScalePerWidth = 0.15625f;
// How far beyond each edge of the parent the hero may go before it is reset, points.
constexpr float kPlayMargin = 200.0f;
constexpr float kDegreesPerRadian = 57.29578f;
// The world's step: one frame at 60 frames per second. A frame this much shorter still makes a step (frame
// times carry rounding); at most this many steps catch up with one late frame.
constexpr float kStep = 1.0f / 60.0f;
// A step is due from 0.999 of 1/60 s, about 16.65 ms, so a frame measured at 16.66 ms still gets
// its step.
constexpr double kStepTolerance = 1e-3;
constexpr int kMostStepsPerFrame = 8;
// The hero stays this share of the screen away from each edge, and below the level screen's info panel
// (points high).
constexpr float kViewMargin = 0.2f;
constexpr float kHudHeight = 140.0f;
constexpr float kStarParticleScale = 9.2f;
constexpr float kCarrierParticleScale = 9.5f;
constexpr float kParticleShrink = 0.3f;

bool startsWith(const std::string& text, const char* prefix) {
    // Searching backwards from position 0 can match at the very start alone, so the rest of the
    // text is not scanned.
    return text.rfind(prefix, 0) == 0;
}
}  // namespace

GameLayer* GameLayer::create(int levelId, engine::Node* parent, LevelEvents* events) {
    auto* layer = new GameLayer();
    if (!layer->init(levelId, parent, events)) {
        layer->release();
        return nullptr;
    }
    layer->autorelease();
    return layer;
}

GameLayer::GameLayer() = default;

// The camera goes first because it points at the hero's body, and the key listener goes before the
// members its callbacks reach through the captured layer. clear() still reports to the match, so
// levelDetached comes last.
GameLayer::~GameLayer() {
    _camera.reset();
    unscheduleUpdate();
    if (_keyboard) {
        engine::Director::getInstance()->getEventDispatcher()->removeEventListener(_keyboard);
        _keyboard->release();
    }
    clear();
    if (_events) _events->levelDetached(this);
}

Input* GameLayer::getInput() const {
    // Null for a layer made without a match; callers have to check, as onKey() does.
    return _events ? &_events->getInput() : nullptr;
}

bool GameLayer::isMatchRunning() const {
    return _events && _events->isRunning();
}

bool GameLayer::init(int levelId, engine::Node* parent, LevelEvents* events) {
    if (!parent) return false;
    _levelId = levelId;
    _events = events;
    // Attached before the world is loaded, so the match already knows the layer when worldCleared
    // and worldLoaded arrive from loadWorld().
    if (_events) _events->levelAttached(this);
    _parent = parent;
    _keyboard = engine::EventListenerKeyboard::create();
    _keyboard->retain();
    _keyboard->onKeyPressed = [this](engine::KeyCode key, engine::Event*) {
        onKey(static_cast<int>(key), true);
    };
    _keyboard->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        onKey(static_cast<int>(key), false);
    };
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithSceneGraphPriority(_keyboard,
                                                                                                  this);
    setAnchorPoint(Vec2{0.0f, 0.0f});
    // FollowCamera looks its world node up under this name in its constructor, so the name and the
    // parent must be set before the camera is made.
    setName("worldNode");
    parent->addChild(this);
    // World x = 0 lies on the vertical middle line of the parent, and world y = 0 on its bottom
    // edge.
    setPosition(parent->getContentSize().width * 0.5f, 0.0f);
    setScale(engine::Director::getInstance()->getWinSize().width * kScalePerWidth);

    _drawNode = engine::DrawNode::create(2.0f);
    _drawNode->setCascadeOpacityEnabled(true);
    addChild(_drawNode);

    // Needs the draw node, which takes the sprites. It also has to come before the camera is made,
    // because its clear() resets the camera.
    loadWorld();

    _camera = std::make_unique<FollowCamera>(nullptr, parent);
    if (_hero && _hero->getBody()) {
        // The hero is on screen from the first frame, and never leaves the middle of it nor goes under the
        // info panel at the top.
        b2Body* body = _hero->getBody();
        const engine::Size screen =
            parent->getParent() ? parent->getParent()->getContentSize() : engine::Director::getInstance()->getWinSize();
        // On a 640 x 1136 screen this is x 128 to 512 and y 227.2 to 768.8: the top edge lies
        // 227.2 points below the foot of the 140-point panel, as far as the bottom edge is from
        // the screen's.
        const engine::Rect inner(screen.width * kViewMargin, screen.height * kViewMargin,
                                 screen.width * (1.0f - 2.0f * kViewMargin),
                                 screen.height * (1.0f - 2.0f * kViewMargin) - kHudHeight);
        _camera->setTarget(body);
        // Set before jumpTo(), which places the focus at 60 % of the height left under the panel:
        // 0.6 * (1136 - 140) = 597.6 points up.
        _camera->setTopInset(kHudHeight);
        _camera->setKeepInView(body, inner);
        _camera->jumpTo(Vec2{body->GetPosition().x, body->GetPosition().y});
    }
    scheduleUpdate();
    // Seeds the lrand48() draws of createRandomStar().
    srand48(static_cast<long>(std::time(nullptr)));
    return true;
}

void GameLayer::loadWorld() {
    clear();
    const std::string file = "level" + std::to_string(_levelId) + ".json";
    const std::string text = engine::FileUtils::getInstance()->getStringFromFile(file);
    std::string error;
    std::unique_ptr<engine::RubeScene> scene = engine::RubeScene::fromJson(text, &error);
    // A file that can't be parsed leaves the layer without world and racers. init() still
    // succeeds, and stepping then skips the parts that are null.
    if (!scene || !scene->world()) return;
    _scene = std::move(scene);
    _world = _scene->world();
    // The Box2D world keeps just a pointer to its listener, so the layer owns it and must keep it
    // for as long as the world can step.
    _contactListener = std::make_unique<GameSceneContactListener>(this);
    _world->SetContactListener(_contactListener.get());
    afterLoadProcessing(_scene.get());
}

// The order matters: the racers look up and decorate their images in init(), so images come first,
// and worldLoaded is sent once racers, anchors and stars are all in place.
void GameLayer::afterLoadProcessing(const engine::RubeScene* scene) {
    loadImages(scene);
    addRopeSheets();
    const bool replay = _events && _events->isReplay();
    assignRetained(_hero, replay ? static_cast<Hero*>(ReplayHero::create(scene, this)) : Hero::create(scene, this));
    assignRetained(_enemy, Enemy::create(scene, this));
    takeFixtureNames(scene);
    loadTargetsAndStars(scene, true);
    if (_events) _events->worldLoaded();
}

void GameLayer::addRopeSheets() {
    for (const char* sheet : {"heroRopeBatch", "enemyRopeBatch"}) {
        const std::string file = sheet[0] == 'h' ? "rope_hero.png" : "rope_enemy.png";
        if (engine::SpriteBatchNode* batch = engine::SpriteBatchNode::create(file)) {
            // The name is the key by which getRopeSheet() finds the batch again, for instance when
            // Enemy::createVRope() asks for "enemyRopeBatch".
            batch->setName(sheet);
            _drawNode->addChild(batch);
        }
    }
}

void GameLayer::takeFixtureNames(const engine::RubeScene* scene) {
    _fixtureNames = scene->fixtureNames();
    for (auto& [fixture, name] : _fixtureNames) {
        // The fixture's user data holds the address of the string inside _fixtureNames, so entries
        // of that map must not be replaced or removed while fixtures are still looked at. The
        // names are taken from the member, not from the scene's own table, for that reason.
        fixture->GetUserData().pointer = reinterpret_cast<uintptr_t>(&name);
    }
}

void GameLayer::loadTargetsAndStars(const engine::RubeScene* scene, bool enemySide) {
    // Anchors are numbered without gaps from 0, as the first missing number ends the search: with
    // target_0, target_1 and target_3 in the scene, target_3 is not loaded.
    for (int i = 0;; ++i) {
        Target* target = Target::create(scene, this, "target_" + std::to_string(i));
        if (!target) break;
        target->retain();
        _targets.push_back(target);
    }
    // The _A stars must go into the list before the _B stars, because createRandomStar() draws
    // from the first half of it.
    for (const char* side : {"_A", "_B"}) {
        if (!enemySide && side[1] == 'B') break;
        for (int i = 0;; ++i) {
            Star* star = Star::create(scene, this, "star_" + std::to_string(i) + side);
            if (!star) break;
            star->retain();
            _stars.push_back(star);
        }
    }
}

void GameLayer::loadImages(const engine::RubeScene* scene) {
    for (const engine::SceneImage& image : scene->images()) {
        engine::Sprite* sprite = engine::Sprite::createWithSpriteFrameName(image.file);
        if (!sprite) {
            // Without its picture the image still carries its state (tags, visibility) for the game.
            sprite = engine::Sprite::create();
            sprite->setContentSize({1.0f, 1.0f});
        }
        sprite->setFlippedX(image.flip);
        sprite->setColor(engine::Color3B{image.colorTint.r, image.colorTint.g, image.colorTint.b});
        sprite->setOpacity(image.colorTint.a);
        const float height = sprite->getContentSize().height;
        // image.scale is the wanted height in world units, so it is divided by the picture's
        // height in points: 0.5 m for a picture 200 points high gives 0.0025. The layer's own
        // scale brings it back to screen size.
        if (height > 0.0f) sprite->setScale(image.scale / height);
        auto info = std::make_unique<RUBEImageInfo>();
        info->sprite = sprite;
        info->renderOrder = static_cast<int32_t>(image.renderOrder);
        info->name = image.name;
        info->body = image.body;
        info->scale = info->baseScale = image.scale;
        info->aspectScale = image.aspectScale;
        info->angle = image.angle;
        info->center = image.center;
        info->opacity = image.opacity;
        info->flip = image.flip;
        info->colorTint = image.colorTint;
        _drawNode->addChild(sprite, info->renderOrder);
        // The lookup table borrows the pointer while _images takes ownership below. Moving the
        // unique_ptr leaves the info where it is, so the pointer stays good until dropLevel()
        // clears both.
        _imagesByName.emplace(info->name, info.get());
        _images.push_back(std::move(info));
        decorateImage(*_images.back());
    }
    // Places the sprites before any step has run, so the first picture already shows them where
    // their bodies are.
    setImagePositionsFromPhysicsBodies();
}

// Hangs the effects on an image according to its name. Positions are in the sprite's own points,
// so size / 2 is the middle of the picture whatever its scale, and an effect that can't be loaded
// is left out.
void GameLayer::decorateImage(RUBEImageInfo& info) {
    engine::Sprite* sprite = info.sprite;
    const engine::Size size = sprite->getContentSize();
    const std::string& name = info.name;
    if (name == "target") {
        LevelDecor::glow(sprite, engine::Color4F{0.6117647f, 0.14901961f, 1.0f, 1.0f});
    } else if (name == "finishRing") {
        sprite->setCascadeOpacityEnabled(true);
        if (engine::Node* animation =
                LevelDecor::attachAnimation(sprite, "gate_back.csb", Vec2{size.width * 0.5f, 0.0f})) {
            for (const char* child : {"gravityEnemy", "gravityHero"}) {
                // Both gravity effects start hidden; setHeroConfig() shows gravityHero when the
                // hero has the funnel.
                if (engine::Node* node = animation->getChildByName(child)) node->setVisible(false);
            }
        }
    } else if (name == "finishRingPart") {
        sprite->setCascadeOpacityEnabled(true);
        LevelDecor::attachAnimation(sprite, "gate_front.csb", Vec2{size.width * 0.5f, size.height});
    } else if (name == "pedestal_A" || name == "pedestal_B") {
        sprite->setCascadeOpacityEnabled(true);
        const char* file = name == "pedestal_A" ? "catapult_hero.csb" : "catapult_enemy.csb";
        if (engine::Node* animation =
                LevelDecor::attachAnimation(sprite, file, Vec2{size.width * 0.5f, size.height * 0.5f})) {
            // Stays hidden until setHeroConfig() shows the hero's pedestal for a catapult.
            animation->setVisible(false);
        }
    } else if (name.size() > 5 && name.find("portal") != std::string::npos) {
        // Portals whose name ends in A get 1, the others -1, so the two ends of a pair differ.
        if (engine::Node* hole = LevelDecor::blackHole(name.back() == 'A' ? 1.0f : -1.0f)) {
            hole->setScale(0.25f);
            hole->setPosition(size.width * 0.5f, size.height * 0.5f);
            sprite->addChild(hole);
        }
    } else if (startsWith(name, "star")) {
        if (engine::ParticleSystem* particles = takeParticleSystem(name)) {
            particles->setPosition(size.width * 0.5f, size.height * 0.5f);
            sprite->addChild(particles);
            // Gives back the reference that takeParticleSystem() returned; from here the sprite
            // keeps the particles alive.
            particles->release();
            sprite->setCascadeOpacityEnabled(true);
            // Starts switched off: setImagePositionsFromPhysicsBodies() turns the particles on
            // once the sprite's tag is 1.
            particles->stopSystem();
        }
    }
}

// Moves a particle system from the parent to the caller, who receives one reference and has to
// release it after adding the node elsewhere. Null means that no child of that name and type is
// there.
engine::ParticleSystem* GameLayer::takeParticleSystem(const std::string& name) {
    if (!_parent) return nullptr;
    for (engine::Node* child : _parent->getChildren()) {
        auto* particles = dynamic_cast<engine::ParticleSystem*>(child);
        if (!particles || particles->getName() != name) continue;
        // Without this reference, leaving the parent could destroy the particles before the caller
        // gets them. Returning straight after the removal also ends the loop before it would go on
        // over a changed child list.
        particles->retain();
        particles->removeFromParentAndCleanup(false);
        return particles;
    }
    return nullptr;
}

void GameLayer::decorateCarrier(RUBEImageInfo* carrier, const std::string& particleName) {
    if (!carrier) return;
    engine::Sprite* sprite = carrier->sprite;
    sprite->setVisible(false);
    if (engine::ParticleSystem* particles = takeParticleSystem(particleName)) {
        const engine::Size size = sprite->getContentSize();
        particles->setPosition(size.width * 0.5f, size.height * 0.5f);
        sprite->addChild(particles);
        particles->release();
    }
    sprite->setCascadeOpacityEnabled(true);
    sprite->setOpacity(255);
    // Tag 0 means the carrier's particles are off and 1 means they are on, as
    // setImagePositionsFromPhysicsBodies() reads it after a step.
    sprite->setTag(0);
}

void GameLayer::decorateMagnet(RUBEImageInfo* magnet, const engine::Color4F& glow) {
    if (!magnet) return;
    engine::Sprite* sprite = magnet->sprite;
    // Hidden until the racer's magnet is enabled; Enemy::setMagnetEnabled() makes this same sprite
    // visible.
    sprite->setVisible(false);
    const engine::Size size = sprite->getContentSize();
    if (engine::Node* animation = engine::ui::LayoutLoader::createNode("magnetAnimation.csb")) {
        animation->setPosition(size.width * 0.5f, size.height * 0.5f);
        animation->setScale(2.5f);
        // Enemy::stopAnimation() finds the node by this name to stop its actions.
        animation->setName("magnetAnimation");
        sprite->addChild(animation);
        sprite->setCascadeOpacityEnabled(true);
        animation->enumerateChildren("//img_.+", [&glow](engine::Node* node) {
            LevelDecor::glow(node, glow);
            return false;
        });
        LevelDecor::playLooped(animation, "magnetAnimation.csb");
    } else {
        sprite->setCascadeOpacityEnabled(true);
    }
}

// Copies body positions and angles to the sprites, and starts or stops star and carrier particles
// by tag. Position, rotation and scale are overwritten on each run, so a lasting change of size
// has to be made in info->scale, not on the sprite.
void GameLayer::setImagePositionsFromPhysicsBodies() {
    for (const auto& info : _images) {
        engine::Sprite* sprite = info->sprite;
        Vec2 position = info->center;
        float bodyAngle = 0.0f;
        if (info->body) {
            // The image centre is relative to the body and turns with it: for a body at (2, 1)
            // turned by 90 degrees, a centre of (0.5, 0) becomes (0, 0.5) and the sprite lands at
            // (2, 1.5). An image without a body uses its centre as a world position.
            const b2Vec2 center = b2Mul(info->body->GetTransform().q, b2Vec2(info->center.x, info->center.y));
            const b2Vec2& origin = info->body->GetPosition();
            position = Vec2{origin.x + center.x, origin.y + center.y};
            bodyAngle = info->body->GetAngle();
        }
        const bool carrier = info->name == "head" || info->name == "enemy";
        const bool star = startsWith(info->name, "star");
        // A carrier's picture follows its body's place but stays upright while the body spins.
        if (carrier) bodyAngle = 0.0f;
        // Box2D angles are radians counted counter-clockwise; the sign and factor turn them into
        // the node's degrees, so a quarter turn of 1.5708 becomes -90.
        sprite->setRotation(-(info->angle + bodyAngle) * kDegreesPerRadian);
        sprite->setPosition(position);
        const float height = sprite->getContentSize().height;
        if (height > 0.0f) sprite->setScale(info->scale / height);
        if (!star && !carrier) continue;
        auto* particles = dynamic_cast<engine::ParticleSystem*>(sprite->getChildByName(info->name));
        if (!particles) continue;
        if (sprite->getTag() == 1) {
            // Acts on the change of state alone; resetting at each step would restart the effect
            // over and over.
            if (!particles->isActive()) {
                // A shrink left from a recent switch-off would otherwise keep pulling the new
                // scale down to 0.
                if (star) particles->stopAllActions();
                particles->setScale(star ? kStarParticleScale : kCarrierParticleScale);
                particles->resetSystem();
            }
        } else if (particles->isActive()) {
            particles->stopSystem();
            // Stopping ends the emission, and the shrink takes the particles still alive to
            // nothing in 0.3 s. That is why the scale is set anew when the effect starts again.
            particles->runAction(engine::ScaleTo::create(kParticleShrink, 0.0f));
        }
    }
}

void GameLayer::clear() {
    // The racers go with the level: the match must not keep them.
    if (_events) _events->worldCleared();
    dropLevel();
}

void GameLayer::dropLevel() {
    // The camera follows the hero's body, which goes with the world below.
    _camera.reset();
    // The ropes go while the racers, the world and the rope sheets in the draw node still exist.
    if (_hero) _hero->destroyVRope();
    if (_enemy) _enemy->destroyVRope();
    assignRetained(_hero, static_cast<Hero*>(nullptr));
    assignRetained(_enemy, static_cast<Enemy*>(nullptr));
    _images.clear();
    _imagesByName.clear();
    for (Star* star : _stars) star->release();
    _stars.clear();
    // Borrowed from _stars, whose references have just been released.
    _currentStar = nullptr;
    for (Target* target : _targets) target->release();
    _targets.clear();
    if (_drawNode) _drawNode->removeAllChildren();
    _fixtureNames.clear();
    // The scene owns the world and this is a plain pointer into it, so it is cleared before the
    // scene goes. The contact listener is dropped after the world that points to it.
    _world = nullptr;
    _scene.reset();
    _contactListener.reset();
}

// The result is in the parent's coordinates, which the camera's scrolling doesn't change because
// it moves the parent itself. At scale 100 and position (320, 0), the world point (1, 2) becomes
// (420, 200).
Vec2 GameLayer::worldToScreen(const b2Vec2& point) {
    return Vec2{point.x * getScaleX() + getPositionX(), point.y * getScaleY() + getPositionY()};
}

Vec2 GameLayer::screenToWorld(const Vec2& point) {
    const float height = engine::Director::getInstance()->getWinSize().height;
    // Here y counts down from the top of the window, unlike in worldToScreen(): with a height of
    // 1136, scale 100 and position (320, 0), the point (420, 936) gives (1, 2).
    return Vec2{(point.x - getPositionX()) / getScaleX(), (height - point.y - getPositionY()) / getScaleY()};
}

engine::Rect GameLayer::getPlayArea() const {
    const engine::Size size = _parent ? _parent->getContentSize() : engine::Size{};
    // In the same coordinates as worldToScreen(): a parent of 640 x 1136 gives x from -200 to 840
    // and y from -200 to 1336.
    return engine::Rect(-kPlayMargin, -kPlayMargin, size.width + 2.0f * kPlayMargin,
                        size.height + 2.0f * kPlayMargin);
}

void GameLayer::setPaused(bool paused) {
    _paused = paused;
    // Time saved up before the switch is dropped, so play resumes with a full step to wait for.
    _unstepped = 0.0;
}

void GameLayer::update(float dt) {
    if (_paused) return;
    // Runs once per frame, not per step, and sees the bodies as the previous frame left them.
    if (_camera) _camera->update(dt);
    // A frame without time still makes one pass through the step and leaves the saved-up time
    // alone.
    if (dt <= 0.0f) {
        step(dt);
        return;
    }
    // The world moves in steps of one frame time however long the frames take: a late frame takes two
    // steps, an early one may take none. So a run plays the same on every machine, and its replay too.
    _unstepped += dt;
    // What the replay hands over between steps may send notifications; the layer outlives them.
    retain();
    int steps = 0;
    // At 144 frames per second, 6.94 ms each, the third frame brings 20.83 ms: one step runs and
    // 4.17 ms are carried over. A step taken within the tolerance leaves a tiny negative rest,
    // which later frames pay back.
    while (_unstepped >= kStep * (1.0 - kStepTolerance)) {
        _unstepped -= kStep;
        // Becomes true at the ninth step due. A frame of 0.2 s holds twelve steps: eight run, and
        // the remaining 0.067 s are thrown away.
        if (steps++ == kMostStepsPerFrame) {
            // A frame this late (a stall) is not caught up: the match pauses for it instead.
            _unstepped = 0.0;
            break;
        }
        step(kStep);
    }
    // May destroy the layer if a notification dropped the last other reference, so nothing may
    // touch a member after it.
    release();
}

void GameLayer::step(float dt) {
    {
        // Held over the racers and the bounds check too, since they read and move bodies. The
        // inner block ends it before stepEnded() is called.
        std::lock_guard<WorldLock> lock(_worldLock);
        stepWorld(dt);
        checkBounds();
    }
    // With the world let go, the match replays and samples what this step has made due.
    if (_events) _events->stepEnded();
}

void GameLayer::stepWorld(float dt) {
    if (_world) {
        // Box2D's 8 velocity and 3 position iterations; they affect the result of a step, so
        // changing them changes how a recorded run plays out.
        _world->Step(dt, 8, 3);
        // The match clock moves with the world, before the racers act on this step.
        if (_events) _events->worldStepped(dt);
        // Runs before the racers' update, so a body they move is shown at its new place by the
        // next pass. A level that isn't drawn skips this work.
        if (_drawn) setImagePositionsFromPhysicsBodies();
    }
    if (_enemy) _enemy->update(dt);
    if (_hero) _hero->update(dt);
}

void GameLayer::checkBounds() {
    if (!_hero || !_hero->getBody()) return;
    const Vec2 p = worldToScreen(_hero->getBody()->GetPosition());
    const engine::Rect area = getPlayArea();
    // The edges count as inside. With a parent 640 wide and 100 points per metre, the hero may go
    // 5.2 m to either side of the middle.
    const bool inside = p.x >= area.origin.x && p.x <= area.origin.x + area.size.width &&
                        p.y >= area.origin.y && p.y <= area.origin.y + area.size.height;
    if (inside) return;
    _hero->reset();
    // The frame that puts the hero back shows it there.
    if (_drawn) setImagePositionsFromPhysicsBodies();
}

// Finds the nearest enabled anchor within reach, 2 m included. `exclude` is a last resort, not a
// ban: with it at 0.5 m and another at 1.9 m the other one wins, but if it alone is in reach it is
// returned. At equal distances the lower-numbered anchor stays.
Target* GameLayer::getClosestTarget(const b2Vec2& position, Target* exclude) const {
    // A squared distance this large is out of reach however its square root rounds: most anchors are
    // passed over without one (the autopilot asks this many times a frame).
    constexpr float kSurelyBeyond = kReach * kReach * 1.0001f;
    Target* best = nullptr;
    float bestDistance = 0.0f;
    for (Target* target : _targets) {
        if (target == exclude) continue;
        const b2Body* body = target->getBody();
        const b2Vec2 d = position - body->GetPosition();
        const float squared = d.x * d.x + d.y * d.y;
        if (squared > kSurelyBeyond || !body->IsEnabled()) continue;
        // As b2Distance() has it.
        const float distance = std::sqrt(squared);
        if (distance > kReach) continue;
        if (!best || distance < bestDistance) {
            best = target;
            bestDistance = distance;
        }
    }
    if (best) return best;
    if (exclude && b2Distance(position, exclude->getBody()->GetPosition()) <= kReach) return exclude;
    return nullptr;
}

void GameLayer::createRandomStar() {
    for (Star* star : _stars) {
        if (star->getType() == Star::HeroSide) star->setActive(false);
    }
    // Counts on as many _A as _B stars: with three of each, indices 0 to 2 are drawn, which are
    // the _A stars loaded first.
    const size_t candidates = _stars.size() / 2;
    if (candidates == 0) return;
    // The draw is repeated until it differs from the star on offer before. With a single candidate
    // that could never end, so there the same star comes again.
    Star* pick = _stars[static_cast<size_t>(lrand48()) % candidates];
    while (pick == _currentStar && candidates > 1) pick = _stars[static_cast<size_t>(lrand48()) % candidates];
    _currentStar = pick;
    pick->setActive(true);
    Facade::getInstance()->sendNotification(LevelNotes::kStarCreated, engine::String::create(pick->getId()));
    if (_events) _events->starOffered(pick->getId());
    const Vec2 hint = worldToScreen(pick->getFixture()->GetBody()->GetPosition());
    Facade::getInstance()->sendNotification(LevelNotes::kUpdateStarHint, Utils::V2::create(hint.x, hint.y));
}

// Leaves _currentStar alone, so the rule against offering a star twice running goes by the random
// picks. A name that matches no star changes nothing.
void GameLayer::createStar(const std::string& name) {
    for (Star* star : _stars) {
        if (star->getId() == name) star->setActive(true);
    }
}

void GameLayer::removeStar(const std::string& name) {
    for (Star* star : _stars) {
        if (star->getId() == name) star->setActive(false);
    }
}

Star* GameLayer::getStar(const std::string& name) const {
    for (Star* star : _stars) {
        if (star->getId() == name) return star;
    }
    return nullptr;
}

Star* GameLayer::getStarByFixture(const b2Fixture* fixture) const {
    for (Star* star : _stars) {
        if (star->getFixture() == fixture) return star;
    }
    return nullptr;
}

RUBEImageInfo* GameLayer::getInfoByName(const std::string& name) const {
    auto it = _imagesByName.find(name);
    return it == _imagesByName.end() ? nullptr : it->second;
}

// For images that share a name; they come in loading order, and the pointers hold until the level
// is dropped.
std::vector<RUBEImageInfo*> GameLayer::getAllInfoByName(const std::string& name) const {
    std::vector<RUBEImageInfo*> found;
    for (const auto& info : _images) {
        if (info->name == name) found.push_back(info.get());
    }
    return found;
}

b2Fixture* GameLayer::getFixtureByName(const std::string& name) const {
    return _scene ? _scene->findFixture(name) : nullptr;
}

engine::SpriteBatchNode* GameLayer::getRopeSheet(const std::string& name) const {
    // Null when the sheet's picture couldn't be loaded, or when the child of that name is of
    // another type.
    return _drawNode ? dynamic_cast<engine::SpriteBatchNode*>(_drawNode->getChildByName(name)) : nullptr;
}

// The racer's abilities can be switched on here but not off, as false flags are passed over; the
// two animations follow their flags both ways.
void GameLayer::setHeroConfig(bool magnet, bool funnel, bool catapult) {
    if (_hero) {
        if (magnet) _hero->setMagnetEnabled();
        if (funnel) _hero->setFunnelEnabled();
        if (catapult) _hero->setCatapultEnabled();
    }
    showAnimation("finishRing", "gravityHero", funnel);
    showAnimation("pedestal_A", "", catapult);
}

void GameLayer::showAnimation(const std::string& image, const std::string& child, bool visible) const {
    RUBEImageInfo* info = getInfoByName(image);
    engine::Node* animation = info ? info->sprite->getChildByName("animation") : nullptr;
    // An empty child name means the animation node itself, as for the pedestal. A missing image,
    // animation or child is passed over.
    engine::Node* node = animation && !child.empty() ? animation->getChildByName(child) : animation;
    if (node) node->setVisible(visible);
}

void GameLayer::onKey(int keyCode, bool pressed) {
    using engine::KeyCode;
    InputFrame::KEY key;
    switch (static_cast<KeyCode>(keyCode)) {
        case KeyCode::RightArrow:
        case KeyCode::D:
            key = InputFrame::KEY_RIGHT;
            break;
        case KeyCode::LeftArrow:
        case KeyCode::A:
            key = InputFrame::KEY_LEFT;
            break;
        case KeyCode::UpArrow:
        case KeyCode::W:
            key = InputFrame::KEY_UP;
            break;
        case KeyCode::DownArrow:
        case KeyCode::S:
            key = InputFrame::KEY_DOWN;
            break;
        case KeyCode::Space:
            key = InputFrame::KEY_ROPE;
            break;
        default:
            // Leaves before `key` is read, which has no value for keys the game doesn't use.
            return;
    }
    if (Input* input = getInput()) input->setKeyStatus(key, pressed);
}
