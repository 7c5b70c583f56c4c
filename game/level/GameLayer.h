#pragma once

#include <box2d/b2_math.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "engine/scene/Layer.h"
#include "game/level/LevelWorld.h"

// LevelWorld.h declares the racers, stars, anchors, images and the input this header names.
class b2Body;
class b2World;
class GameSceneContactListener;
namespace engine {
class DrawNode;
class EventListenerKeyboard;
class ParticleSystem;
class RubeScene;
}  // namespace engine

// The playing field of one match: loads the level scene "level<N>.json" into a Box2D world (metres, 100
// points each at the design width), shows its images, builds the racers, anchors and stars from named scene
// items, steps the world once per frame and keeps every sprite on its body, and reports its steps and the
// hero's events to the match it is played in. Main thread only; the world is shared with the match's stamp
// worker under the world lock.
class GameLayer : public engine::Layer, public LevelWorld {
public:
    // The lock of the physics world. Recursive, so game code running under it may take it again.
    using WorldLock = std::recursive_mutex;

    // A layer for level `levelId` added to `parent` (borrowed), played in the match `events` (borrowed; null
    // for none; the match must outlive the layer or let it go with `setEvents(nullptr)`); autoreleased;
    // null if init fails.
    static GameLayer* create(int levelId, engine::Node* parent, LevelEvents* events = nullptr);
    ~GameLayer() override;

    // Loads the level file into a new world (clearing any old one); a file that is missing or does not parse
    // leaves the layer without a world.
    virtual void loadWorld();
    // Images, racers, fixture names, targets and stars of a freshly loaded `scene` (borrowed).
    virtual void afterLoadProcessing(const engine::RubeScene* scene);
    // Tells the match and drops the level: racers, images, stars, targets, the world.
    virtual void clear();
    // A point of the window (y down, points) in world metres.
    virtual engine::Vec2 screenToWorld(const engine::Vec2& point);
    // A world point in the coordinates of the layer's parent.
    virtual engine::Vec2 worldToScreen(const b2Vec2& point);
    // Offers the hero its next star: one of the hero-side stars other than the current one, at random;
    // sends "star_created" and "update_star_hint". Needs at least two stars.
    void createRandomStar() override;
    // Sets the layer up in `parent` and loads the level, reporting to `events` (borrowed, may be null).
    virtual bool init(int levelId, engine::Node* parent, LevelEvents* events);

    // One frame: the camera, then as many steps of 1/60 s as the frame times so far make (a frame of no time
    // makes one step of none). A step: the world step and sprite sync under the world lock, the racers, the
    // out-of-bounds reset, then the match's turn (the stamp worker's pass when one is due).
    void update(float dt) override;
    // While paused nothing moves: no world step, no racer, no camera, and so no match clock and no
    // opponent's replay (both follow the world's steps). The frames of the pause are not caught up.
    void setPaused(bool paused);
    bool isPaused() const { return _paused; }

    // Borrowed; null without a loaded level.
    b2World* getWorld() const { return _world; }
    Hero* getHero() const override { return _hero; }
    Enemy* getEnemy() const override { return _enemy; }
    FollowCamera* getCamera() const override { return _camera.get(); }
    engine::DrawNode* getDrawNode() const { return _drawNode; }
    // The scene of the loaded level (names, images, properties), or null. Borrowed.
    const engine::RubeScene* getScene() const { return _scene.get(); }
    int getLevelId() const { return _levelId; }
    // The match the level is played in, and its input state (borrowed; null without one).
    LevelEvents* getEvents() const override { return _events; }
    void setEvents(LevelEvents* events) { _events = events; }
    Input* getInput() const override;
    // Whether the match is running (the racers' contacts count only then).
    bool isMatchRunning() const override;
    // The world lock (see above). Any thread.
    WorldLock& getWorldLock() { return _worldLock; }

    // The active target closest to `position` within 2 m other than `exclude` (the first of equals wins);
    // else `exclude` itself when it is within 2 m; else null. Borrowed.
    Target* getClosestTarget(const b2Vec2& position, Target* exclude) const override;
    // Activates / deactivates every star whose id is `name`.
    void createStar(const std::string& name);
    void removeStar(const std::string& name);
    // Borrowed; null when there is none.
    Star* getStar(const std::string& name) const;
    Star* getStarByFixture(const b2Fixture* fixture) const override;
    Star* getCurrentStar() const { return _currentStar; }
    // Hero-side stars in index order, then enemy-side ones; and the anchors. Borrowed.
    const std::vector<Star*>& getStars() const { return _stars; }
    const std::vector<Target*>& getTargets() const { return _targets; }

    // The first image of that name, or null; every image of that name in scene order. Borrowed.
    RUBEImageInfo* getInfoByName(const std::string& name) const override;
    std::vector<RUBEImageInfo*> getAllInfoByName(const std::string& name) const override;
    const std::vector<std::unique_ptr<RUBEImageInfo>>& getImages() const { return _images; }
    // The fixture of that name in the loaded scene, or null. Borrowed.
    b2Fixture* getFixtureByName(const std::string& name) const override;

    // The hero's boosts: enabled on the hero, shown on the finish ring and pedestal (the match records them).
    virtual void setHeroConfig(bool magnet, bool funnel, bool catapult);

    // Shows or hides the child `child` of the "animation" node on the image `image` (the animation node
    // itself when `child` is empty); nothing when either is missing.
    void showAnimation(const std::string& image, const std::string& child, bool visible) const;

    // The rope sprite sheet of that name on the draw node ("heroRopeBatch", "enemyRopeBatch"). Borrowed.
    engine::SpriteBatchNode* getRopeSheet(const std::string& name) const override;
    // Racer decorations at load: the carried-star image gets the particle system of `particleName` from
    // the parent and starts hidden; the magnet image gets its animation with a glow of `glow`.
    void decorateCarrier(RUBEImageInfo* carrier, const std::string& particleName) override;
    void decorateMagnet(RUBEImageInfo* magnet, const engine::Color4F& glow) override;

    // Whether the level is shown (true by default). A level nobody sees (a headless match) keeps its
    // sprites where they are and draws no ropes; its physics and rules are those of a shown one.
    void setDrawn(bool drawn) { _drawn = drawn; }
    bool isDrawn() const override { return _drawn; }

    // The out-of-bounds rectangle in the parent's coordinates: 200 points beyond each edge.
    engine::Rect getPlayArea() const;

protected:
    GameLayer();

    void loadImages(const engine::RubeScene* scene);
    void decorateImage(RUBEImageInfo& info);
    void setImagePositionsFromPhysicsBodies();
    // Takes the particle system named `name` from the parent's children (kept alive), or null.
    engine::ParticleSystem* takeParticleSystem(const std::string& name);
    void loadTargetsAndStars(const engine::RubeScene* scene, bool enemySide);
    // The two rope sprite sheets on the draw node.
    void addRopeSheets();
    // Takes the scene's fixture names and points every fixture's user data at its name.
    void takeFixtureNames(const engine::RubeScene* scene);
    // Drops racers, images, stars, targets, fixture names, the world and the contact listener.
    void dropLevel();
    // One step of `dt` (see update()).
    void step(float dt);
    // The step and the sprite sync, then the racers.
    void stepWorld(float dt);
    // Resets the hero when it has left the play area.
    void checkBounds();
    void onKey(int keyCode, bool pressed);

    std::unique_ptr<FollowCamera> _camera;
    std::unique_ptr<engine::RubeScene> _scene;
    b2World* _world = nullptr;
    engine::DrawNode* _drawNode = nullptr;
    Hero* _hero = nullptr;
    Enemy* _enemy = nullptr;
    Star* _currentStar = nullptr;
    std::vector<Star*> _stars;
    std::vector<Target*> _targets;
    std::unique_ptr<GameSceneContactListener> _contactListener;
    int _levelId = 0;
    std::vector<std::unique_ptr<RUBEImageInfo>> _images;
    std::map<std::string, RUBEImageInfo*> _imagesByName;
    std::map<b2Fixture*, std::string> _fixtureNames;
    engine::Node* _parent = nullptr;
    LevelEvents* _events = nullptr;
    WorldLock _worldLock;
    engine::EventListenerKeyboard* _keyboard = nullptr;
    bool _drawn = true;
    // Frame time not yet stepped, seconds.
    double _unstepped = 0.0;
    bool _paused = false;
};
