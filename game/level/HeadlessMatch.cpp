/*
 * Plays one match of a level without the level screen and records the run. load() builds the node
 * tree, registers the mediator and creates the layer; start() then sets the clock, frame() is
 * called once per frame, and finish() returns the recorded run. While the main loop steps the
 * world, the hero's notifications reach the mediator, which stamps them, keeps the score and
 * writes timed events. The director, input, facade and stamp worker are shared by the whole
 * process, so one match has to be gone before the next is loaded.
 */
#include "game/level/HeadlessMatch.h"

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
#include "game/level/Input.h"
#include "game/level/Target.h"
#include "game/match/StampWorker.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"

namespace {
constexpr const char* kWiringName = "HeadlessMatch";
// A side that reaches this many points has won; no more stars are offered to it.
constexpr int kWinningScore = 3;

// Rounds to two decimals: (1.234, -0.5) gives "(1.23, -0.50)". Text longer than the buffer is cut
// off, not written past its end.
std::string formatPoint(float x, float y) {
    char text[48];
    std::snprintf(text, sizeof text, "(%.2f, %.2f)", static_cast<double>(x), static_cast<double>(y));
    return text;
}
}  // namespace

// Turns the hero's notifications into stamps of its run (as the level screen does), offers the next stars,
// and counts what happens.
class HeadlessMatch::Wiring : public Mediator {
public:
    explicit Wiring(HeadlessMatch* match) : Mediator(kWiringName), _match(match) {}

    std::vector<const char*> listNotificationInterests() override {
        // Every name tested in handleNotification() has to be listed here too, spelled exactly as
        // the sender spells it, odd spellings included.
        return {"rope_created",      "rope_destroyed",  "force_applyed", "rope_lenth_changed",
                "add_player_score",  "add_enemy_score", "star_created",  "star_grabbed",
                "create_enemy_star", "hero_resetted"};
    }

    void handleNotification(Notification* n) override {
        StampWorker* worker = GameLayer::getStampWorker();
        GameLayer* layer = _match->_layer;
        const std::string name = n->getName();
        // A body of another type, or none at all, gives null, and the branches that need a point
        // or a text are then passed over.
        auto* point = dynamic_cast<Utils::V2*>(n->getBody());
        auto* text = dynamic_cast<engine::String*>(n->getBody());
        if (name == "rope_created" && point && layer->getHero()) {
            worker->addRopeStamp(layer->getHero()->getBody()->GetPosition(), b2Vec2(point->x, point->y));
            ++_match->_ropes;
            _match->note("rope to " + formatPoint(point->x, point->y));
        } else if (name == "rope_destroyed") {
            // A release has no anchor, so it is stored as a rope stamp marked by the special
            // height kReleaseY in its first point.
            worker->addRopeStamp(b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
            _match->measureCatchWindow();
        } else if (name == "force_applyed" && point) {
            worker->addForceStamp(b2Vec2(point->x, point->y));
            ++_match->_pushes;
        } else if (name == "rope_lenth_changed") {
            if (auto* length = dynamic_cast<engine::Float*>(n->getBody()))
                worker->addRopeLengthStamp(length->getValue());
        } else if (name == "add_player_score") {
            ++_match->_scores;
            _match->note("scored (" + std::to_string(_match->_scores) + "-" +
                         std::to_string(_match->_enemyScores) + ")");
            // The point is already counted here: at the third one the test is 3 < 3, and no
            // further star is offered.
            if (_match->_scores < kWinningScore) layer->createRandomStar();
            worker->addStarStamp(StampData::StarStamp::Scored, "0");
        } else if (name == "add_enemy_score") {
            ++_match->_enemyScores;
            _match->note("enemy scored (" + std::to_string(_match->_scores) + "-" +
                         std::to_string(_match->_enemyScores) + ")");
        } else if (name == "star_created" && text) {
            worker->addStarStamp(StampData::StarStamp::Created, text->getString());
            _match->note("star offered: " + text->getString());
        } else if (name == "star_grabbed" && text) {
            worker->addStarStamp(StampData::StarStamp::Grabbed, text->getString());
            ++_match->_stars;
            _match->note("star grabbed: " + text->getString());
        } else if (name == "create_enemy_star" && text) {
            if (_match->_enemyScores < kWinningScore) layer->createStar(text->getString());
        } else if (name == "hero_resetted") {
            ++_match->_resets;
            _match->note("hero reset");
        }
    }

private:
    HeadlessMatch* _match;
};

HeadlessMatch::HeadlessMatch() = default;

HeadlessMatch::~HeadlessMatch() {
    // Users go before what they use: the worker shares the level's world and the autopilot was
    // given the layer, so both end before the node tree is taken down. The two checks cover a load
    // that failed before the mediator or the root was made.
    GameLayer::getStampWorker()->stop();
    _autopilot.reset();
    if (_wiring) Facade::getInstance()->removeMediator(kWiringName);
    if (_root) {
        _root->removeFromParent();
        _root->release();
    }
    Input::getInstance()->reset();
}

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
    std::unique_ptr<engine::RubeScene> scene =
        engine::RubeScene::fromJson(files->getStringFromFile(file), &reason);
    if (!scene) {
        if (error) *error = file + ": " + (reason.empty() ? "not found" : reason);
        return false;
    }
    const engine::Size screen = director->getWinSize();
    // The file gives the size in metres and the node needs points, so a levelWidth of 16 makes
    // 1600; without the property the window's own size is used.
    const float width = scene->worldProperties().getFloat("levelWidth", screen.width / 100.0f) * 100.0f;
    const float height = scene->worldProperties().getFloat("levelHeight", screen.height / 100.0f) * 100.0f;

    // makeParent() adds its root to the running scene, so there has to be one by now.
    if (!director->getRunningScene()) director->runWithScene(engine::Scene::create());
    _parent = makeParent(options.level, engine::Size{width, height}, options.useLayout);

    // Registered before the layer exists, so that notifications sent while the level loads are
    // heard too; `_layer` is set only once create() has returned.
    _wiring = new Wiring(this);
    Facade::getInstance()->registerMediator(_wiring);
    Input::getInstance()->reset();
    _layer = GameLayer::create(options.level, _parent);
    // A layer can come back without a world, when the file did not load, or without a hero, which
    // needs a body named "head". What was set up so far stays until the destructor removes it.
    if (!_layer || !_layer->getWorld() || !_layer->getHero()) {
        if (error) *error = file + ": the level world did not load";
        return false;
    }
    if (!options.drawn) {
        _layer->setDrawn(false);
        _root->setVisible(false);
    }
    GameLayer::getStampWorker()->setPrevious(options.opponent);
    _layer->setHeroConfig(options.magnet, options.funnel, options.catapult);
    if (options.autopilot) _autopilot = std::make_unique<Autopilot>(_layer, options.limits);
    return true;
}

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
        // Reached without a layout, or with one that has no "gameLayer" node; the bare node is
        // then both the root and the parent.
        root = parent = engine::Node::create();
        parent->setContentSize(size);
    }
    // This reference is the match's own, and the destructor gives it back.
    root->retain();
    _root = root;
    engine::Director::getInstance()->getRunningScene()->addChild(root);
    return parent;
}

void HeadlessMatch::start() {
    _time = 0.0f;
    _startTime = std::chrono::steady_clock::now();
    _layer->run();
}

// The autopilot steers first so that its input counts in this frame's step, and the replay samples
// are taken after the step that may have added some. The clock moves last, so events noted during
// a frame carry the time at which it began.
void HeadlessMatch::frame(float dt) {
    steer(dt);
    engine::Director::getInstance()->mainLoop(dt);
    collect(dt);
}

void HeadlessMatch::steer(float dt) {
    if (_autopilot) _autopilot->update(dt);
}

void HeadlessMatch::collect(float dt) {
    _time += dt;
    collectReplaySamples();
}

void HeadlessMatch::collectReplaySamples() {
    for (const StampWorker::ReplaySample& sample : GameLayer::getStampWorker()->takeReplaySamples()) {
        // The error is the distance in metres between where the replay was recorded and where it
        // actually was.
        const float error = b2Distance(sample.recorded, sample.actual);
        _replayErrors.push_back(error);
        if (sample.comparable) _comparableErrors.push_back(error);
    }
}

void HeadlessMatch::waitForFrame(long k) const {
    using namespace std::chrono;
    // The wake-up time is counted from the start, not from the previous frame, so a late frame
    // does not delay those after it. Multiplying before dividing keeps the rounding from adding
    // up: frame 1 is due at 16666 microseconds, frame 60 at exactly 1000000. A time already past
    // returns at once.
    std::this_thread::sleep_until(_startTime + microseconds(k * 1000000 / 60));
}

std::string HeadlessMatch::finish() {
    StampWorker* worker = GameLayer::getStampWorker();
    // Picks up the samples that came in since the last frame, before the worker is stopped.
    collectReplaySamples();
    std::string run = worker->getSave();
    worker->stop();
    return run;
}

std::string HeadlessMatch::getAutopilotStatus() const {
    return _autopilot ? _autopilot->describe() : std::string();
}

std::vector<HeadlessMatch::Event> HeadlessMatch::takeEvents() {
    std::vector<Event> events;
    // The swap leaves the stored list empty, so each event is handed out once.
    events.swap(_events);
    return events;
}

void HeadlessMatch::measureCatchWindow() {
    const Hero* hero = _layer ? _layer->getHero() : nullptr;
    if (!hero || !hero->getBody() || hero->isInPortal()) return;
    // The flight as gravity alone makes it (walls and pushes left out), for up to two seconds, step by
    // step as the world steps: the longest stretch with an anchor other than the one let go within reach.
    constexpr float kStep = 1.0f / 60.0f, kReach = 2.0f, kFlight = 2.0f;
    b2Vec2 p = hero->getBody()->GetPosition();
    b2Vec2 v = hero->getBody()->GetLinearVelocity();
    const b2Vec2 gravity = _layer->getWorld()->GetGravity();
    int run = 0, longest = 0;
    for (int step = 0; step < static_cast<int>(kFlight / kStep); ++step) {
        // Velocity changes before position, the order Box2D integrates in. With gravity of -10 a
        // hero at rest gets -0.167 m/s in the first step and drops 0.0028 m.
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
        // A single step out of reach starts the count again: two steps in, one out and one in
        // leave a longest stretch of 2.
        run = inReach ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    ++_releases;
    // The small allowance keeps float rounding from rejecting a stretch that lasts exactly the
    // window. Each measured release counts in `_releases`, so `_catchable` is a share of it.
    if (static_cast<float>(longest) * kStep >= kCatchWindow - 1e-4f) ++_catchable;
}

void HeadlessMatch::note(const std::string& what) {
    _events.push_back({_time, what});
}
