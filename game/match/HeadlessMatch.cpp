/*
 * Runs one match of a level without its screens and keeps count of what happens in it. load()
 * builds the nodes, the level layer, the wiring and optionally the autopilot; after start(), each
 * frame steers, runs the director and collects. Events come in two ways: the session calls the
 * observer overrides, while scores and enemy stars arrive as notifications at Wiring, which feeds
 * them to the session's rules. What is noted on either way lands in one event list, which
 * takeEvents() empties.
 */
#include "game/match/HeadlessMatch.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "engine/physics/RubeScene.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/LayoutLoader.h"
#include "game/core/Facade.h"
#include "game/core/Mediator.h"
#include "game/core/Notification.h"
#include "game/level/Autopilot.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/LevelNotes.h"
#include "game/level/Target.h"
#include "game/match/MatchNotes.h"
#include "game/match/StampWorker.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"

namespace {
constexpr const char* kWiringName = "HeadlessMatch";

std::string formatPoint(float x, float y) {
    char text[48];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(x), static_cast<double>(y));
    return text;
}
}  // namespace

// Hands the points of both sides and the enemy's stars to the session's rules, and counts them.
class HeadlessMatch::Wiring : public Mediator {
public:
    explicit Wiring(HeadlessMatch* match) : Mediator(kWiringName), _match(match) {}

    std::vector<const char*> listNotificationInterests() override {
        return {LevelNotes::kAddPlayerScore, MatchNotes::kAddEnemyScore, MatchNotes::kCreateEnemyStar};
    }

    // The hero's points go to the session at once; the enemy's are only counted here and reach it
    // with the next enemy star. Counting comes before the note, so at 1-1 a hero's point is noted
    // as "scored (2-1)" and passed on as heroScored(2).
    void handleNotification(Notification* n) override {
        const std::string name = n->getName();
        HeadlessMatch& match = *_match;
        if (name == LevelNotes::kAddPlayerScore) {
            ++match._scores;
            match.note("scored (" + score() + ")");
            match._session.heroScored(match._scores);
        } else if (name == MatchNotes::kAddEnemyScore) {
            ++match._enemyScores;
            match.note("enemy scored (" + score() + ")");
        } else if (auto* text = dynamic_cast<engine::String*>(n->getBody()); text && name == MatchNotes::kCreateEnemyStar) {
            match._session.enemyStarOffered(text->getString(), match._enemyScores);
        }
    }

private:
    std::string score() const { return std::to_string(_match->_scores) + "-" + std::to_string(_match->_enemyScores); }

    HeadlessMatch* _match;
};

void HeadlessMatch::ropeShot(const b2Vec2& anchor) {
    ++_ropes;
    note("rope to " + formatPoint(anchor.x, anchor.y));
}

void HeadlessMatch::ropeReleased() {
    measureCatchWindow();
}

void HeadlessMatch::pushed(const b2Vec2&) {
    ++_pushes;
}

void HeadlessMatch::starOffered(const std::string& id) {
    note("star offered: " + id);
}

void HeadlessMatch::starGrabbed(const std::string& id) {
    ++_stars;
    note("star grabbed: " + id);
}

void HeadlessMatch::heroReset() {
    ++_resets;
    note("hero reset");
}

HeadlessMatch::HeadlessMatch() {
    _session.setObserver(this);
}

// The session is stopped first, while the level still stands. The autopilot, which was given the
// layer, goes before the nodes do, and the mediator must leave the facade because it points back
// to this match.
HeadlessMatch::~HeadlessMatch() {
    _session.stop();
    _autopilot.reset();
    if (_wiring) Facade::getInstance()->removeMediator(kWiringName);
    if (_root) {
        _root->removeFromParent();
        _root->release();
    }
}

// A false return may leave the nodes and the wiring in place: _root and _wiring are already set by
// then, so the destructor takes them down.
bool HeadlessMatch::load(const Options& options, std::string* error) {
    engine::Director* director = engine::Director::getInstance();
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!options.packageDir.empty()) {
        files->setResourceRoot(options.packageDir);
        const std::string art = director->getContentScaleFactor() > 1.0f ? "FHD/" : "HD/";
        files->addSearchPath(art);
        files->addSearchPath("shaders");
        for (const char* atlas : {"back.plist", "game.plist", "ui.plist"}) {
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
        }
    }
    const std::string file = "level" + std::to_string(options.level) + ".json";
    // The level's size decides the size of the node that holds it (the camera keeps its edges on screen).
    std::string reason;
    // Parsed here only for the level's size and a readable error; the layer gets the level number,
    // and this scene is freed when load() returns.
    std::unique_ptr<engine::RubeScene> scene =
        engine::RubeScene::fromJson(files->getStringFromFile(file), &reason);
    if (!scene) {
        if (error) *error = file + ": " + (reason.empty() ? "not found" : reason);
        return false;
    }
    const engine::Size screen = director->getWinSize();
    const float width = scene->worldProperties().getFloat("levelWidth", screen.width / 100.0f) * 100.0f;
    const float height = scene->worldProperties().getFloat("levelHeight", screen.height / 100.0f) * 100.0f;

    if (!director->getRunningScene()) director->runWithScene(engine::Scene::create());
    _parent = makeParent(options.level, engine::Size{width, height}, options.useLayout);

    _wiring = new Wiring(this);
    Facade::getInstance()->registerMediator(_wiring);
    _layer = GameLayer::create(options.level, _parent, &_session);
    if (!_layer || !_layer->getWorld() || !_layer->getHero()) {
        if (error) *error = file + ": the level world did not load";
        return false;
    }
    if (!options.drawn) {
        _layer->setDrawn(false);
        _root->setVisible(false);
    }
    _session.setOpponent(options.opponent);
    _session.setHeroConfig(options.magnet, options.funnel, options.catapult);
    if (options.autopilot) _autopilot = std::make_unique<Autopilot>(_layer, options.limits);
    return true;
}

// _root is what gets added to the scene and later removed; the returned node is where the level
// goes. With a layout that has a "gameLayer" they differ. Without a layout, or when it has no such
// node, both are the one bare node, and a layout already created is not added.
engine::Node* HeadlessMatch::makeParent(int level, const engine::Size& size, bool useLayout) {
    engine::Node* root = nullptr;
    engine::Node* parent = nullptr;
    const std::string layout = "level_" + std::to_string(level) + ".csb";
    if (useLayout && engine::FileUtils::getInstance()->isFileExist(layout)) {
        root = engine::ui::LayoutLoader::createNode(layout);
    }
    if (root) {
        Utils::doLayout(root);
        root->enumerateChildren("//gameLayer", [&parent](engine::Node* node) {
            parent = node;
            return true;
        });
        // The screen's controls belong to the level screen, which is not here.
        for (const char* name : {"controlPanel", "exitButton", "popupPanel"}) {
            root->enumerateChildren("//" + std::string(name), [](engine::Node* node) {
                node->setVisible(false);
                return true;
            });
        }
    }
    if (!parent) {
        root = parent = engine::Node::create();
        parent->setContentSize(size);
    }
    // This reference keeps _root valid up to the destructor's release(), even if the scene lets go
    // of it earlier.
    root->retain();
    _root = root;
    engine::Director::getInstance()->getRunningScene()->addChild(root);
    return parent;
}

void HeadlessMatch::start() {
    _time = 0.0f;
    _startTime = std::chrono::steady_clock::now();
    _session.start();
}

void HeadlessMatch::frame(float dt) {
    steer(dt);
    engine::Director::getInstance()->mainLoop(dt);
    collect(dt);
}

void HeadlessMatch::steer(float dt) {
    if (_autopilot) _autopilot->update(dt);
}

void HeadlessMatch::collect(float dt) {
    // Time moves on after the frame, so events of a frame carry the time at its start: at 1/60 s
    // per frame, 0 for the first and about 0.017 for the second.
    _time += dt;
    collectReplaySamples();
}

void HeadlessMatch::collectReplaySamples() {
    for (const StampWorker::ReplaySample& sample : _session.getWorker().takeReplaySamples()) {
        const float error = b2Distance(sample.recorded, sample.actual);
        _replayErrors.push_back(error);
        if (sample.comparable) _comparableErrors.push_back(error);
    }
}

void HeadlessMatch::waitForFrame(long k) const {
    using namespace std::chrono;
    // Each due time is counted from the start, so one late frame does not delay the next ones, and
    // a time already past returns at once. Multiplying before dividing keeps the rounding from
    // adding up: frame 1 is due at 16666 microseconds, frame 2 at 33333, frame 60 at 1000000.
    std::this_thread::sleep_until(_startTime + microseconds(k * 1000000 / 60));
}

std::string HeadlessMatch::finish() {
    collectReplaySamples();
    return _session.finish();
}

std::string HeadlessMatch::getAutopilotStatus() const {
    return _autopilot ? _autopilot->describe() : std::string();
}

std::vector<HeadlessMatch::Event> HeadlessMatch::takeEvents() {
    std::vector<Event> events;
    events.swap(_events);
    return events;
}

void HeadlessMatch::measureCatchWindow() {
    const Hero* hero = _layer ? _layer->getHero() : nullptr;
    // A release that can't be measured is left out of _releases too, so both counters cover the
    // same flights.
    if (!hero || !hero->getBody() || hero->isInPortal()) return;
    // The flight as gravity alone makes it (walls and pushes left out), for up to two seconds, step by
    // step as the world steps: the longest stretch with an anchor other than the one let go within reach.
    constexpr float kStep = 1.0f / 60.0f, kReach = 2.0f, kFlight = 2.0f;
    b2Vec2 p = hero->getBody()->GetPosition();
    b2Vec2 v = hero->getBody()->GetLinearVelocity();
    const b2Vec2 gravity = _layer->getWorld()->GetGravity();
    int run = 0, longest = 0;
    for (int step = 0; step < static_cast<int>(kFlight / kStep); ++step) {
        // Velocity before position, the order Box2D integrates in; p and v are copies, so the real
        // body does not move.
        v += kStep * gravity;
        p += kStep * v;
        bool inReach = false;
        for (const Target* target : _layer->getTargets()) {
            if (target == hero->getLastTarget() || !target->getBody()->IsEnabled()) continue;
            if (b2Distance(p, target->getBody()->GetPosition()) <= kReach) {
                inReach = true;
                break;
            }
        }
        // Any anchor keeps the run going: 10 steps near one and then 8 near another without a gap
        // make 18. One step out of reach starts it again at 0.
        run = inReach ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    ++_releases;
    // 15 steps make 0.25 s and count, 14 make 0.233 and do not; the small margin keeps float
    // rounding from turning down an exact 15.
    if (static_cast<float>(longest) * kStep >= kCatchWindow - 1e-4f) ++_catchable;
}

void HeadlessMatch::note(const std::string& what) {
    _events.push_back({_time, what});
}
