#include "game/match/StampWorker.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"

using Clock = StampWorker::Clock;

namespace {
// The longest the worker sleeps between passes.
constexpr auto kMaxWait = std::chrono::milliseconds(1);
// How long the worker waits for the world lock before it looks again whether it should give up.
constexpr auto kWorldLockRetry = std::chrono::microseconds(50);
constexpr auto kShortestWait = std::chrono::microseconds(20);
// A run that moved farther than this from where free motion would have taken it was teleported.
constexpr float kJump = 1.0f;
}  // namespace

// Shared with the tasks queued for the game thread: a task runs only while its worker lives and its match
// (generation) is still the current one.
struct StampWorker::Link {
    std::atomic<unsigned long long> generation{0};
};

StampWorker::StampWorker()
    : _heroRun(StampData::create()), _enemyRun(StampData::create()), _link(std::make_shared<Link>()) {
    _heroRun->retain();
    _enemyRun->retain();
    _startTime = _lastSampleTime = Clock::now();
}

StampWorker::~StampWorker() {
    stop();
    _link.reset();
    _heroRun->release();
    _enemyRun->release();
}

std::unique_lock<std::mutex> StampWorker::lockRun() {
    ++_runWaiters;
    std::unique_lock<std::mutex> lock(_runLock);
    --_runWaiters;
    return lock;
}

void StampWorker::setHero(Hero* hero) {
    auto lock = lockRun();
    _hero = hero;
}

void StampWorker::setEnemy(Enemy* enemy) {
    auto lock = lockRun();
    _enemy = enemy;
    ++_link->generation;
}

void StampWorker::setGameLayer(GameLayer* layer) {
    auto lock = lockRun();
    _layer = layer;
    ++_link->generation;
}

void StampWorker::setTimeout(int milliseconds) {
    auto lock = lockRun();
    _timeout = milliseconds;
}

void StampWorker::setHeroConfig(bool magnet, bool funnel, bool catapult) {
    auto lock = lockRun();
    _heroRun->addConfigStamp(magnet, funnel, catapult);
}

void StampWorker::setPrevious(const engine::String* text) {
    setPrevious(text ? text->getString() : std::string());
}

void StampWorker::setPrevious(const std::string& text) {
    auto lock = lockRun();
    _enemyRun->clear();
    _enemyRun->fromJsonText(text);
    _replaySamples.clear();
    _replaySamples.reserve(_enemyRun->getStateStamps().size());
    _hasPreviousState = false;
    _travelled = false;
    const StampData::ConfigStamp config = _enemyRun->getConfigStamp();
    if (_enemy) {
        if (config.magnet) _enemy->setMagnetEnabled();
        if (config.funnel) _enemy->setFunnelEnabled();
        if (config.catapult) _enemy->setCatapultEnabled();
    }
    if (_layer) {
        _layer->showAnimation("finishRing", "gravityEnemy", config.funnel);
        _layer->showAnimation("pedestal_B", "", config.catapult);
    }
}

void StampWorker::start() {
    {
        auto lock = lockRun();
        halt(lock);
    }
    auto lock = lockRun();
    _scheduler = engine::Director::getInstance()->getScheduler();
    _startTime = _lastSampleTime = Clock::now();
    _enemyRun->reset();
    _running = true;
    _thread = std::thread(&StampWorker::work, this);
}

long long StampWorker::wholeMilliseconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

float StampWorker::getTimeLast() const {
    return static_cast<float>(wholeMilliseconds(_startTime, Clock::now())) * 0.001f;
}

Clock::time_point StampWorker::dueAt(float time) const {
    return _startTime + std::chrono::milliseconds(std::llround(static_cast<double>(time) * 1000.0));
}

void StampWorker::addRopeStamp(b2Vec2 origin, b2Vec2 target) {
    _heroRun->addRopeStamp(getTimeLast(), origin, target);
}

void StampWorker::addForceStamp(b2Vec2 force) {
    _heroRun->addForceStamp(getTimeLast(), force);
}

void StampWorker::addRopeLengthStamp(float length) {
    _heroRun->addRopeLengthStamp(getTimeLast(), length);
}

void StampWorker::addStarStamp(StampData::StarStamp::Type type, const std::string& name) {
    _heroRun->addStarStamp(getTimeLast(), type, name);
}

std::string StampWorker::getSave() {
    auto lock = lockRun();
    _running = false;
    _enemyRun->clear();
    _enemyRun->copyFrom(*_heroRun);
    _enemyRun->invert();
    std::string text = _enemyRun->toJsonText();
    _enemyRun->clear();
    _heroRun->clear();
    halt(lock);
    return text;
}

void StampWorker::stop() {
    auto lock = lockRun();
    _running = false;
    _heroRun->clear();
    _enemyRun->clear();
    halt(lock);
}

void StampWorker::halt(std::unique_lock<std::mutex>& runLock) {
    _running = false;
    ++_link->generation;
    _ropesQueued = 0;
    runLock.unlock();
    _wake.notify_all();
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

std::vector<StampWorker::ReplaySample> StampWorker::takeReplaySamples() {
    auto lock = lockRun();
    std::vector<ReplaySample> samples;
    samples.reserve(_replaySamples.capacity());
    samples.swap(_replaySamples);
    return samples;
}

void StampWorker::work() {
    std::unique_lock<std::mutex> lock(_runLock);
    while (_running) {
        const Clock::time_point next = pass();
        // At the latest on the next whole millisecond of the match clock.
        const Clock::time_point now = Clock::now();
        const Clock::time_point tick = _startTime + kMaxWait * (wholeMilliseconds(_startTime, now) + 1);
        // Never straight on: the run lock is let go between any two passes.
        const Clock::time_point until = std::max(std::min(next, tick), now + kShortestWait);
        _wake.wait_until(lock, until, [this] { return !_running; });
    }
}

bool StampWorker::lockWorld(std::unique_lock<WorldLock>& lock) {
    while (!lock.try_lock()) {
        // The game thread may hold the world lock while it waits for the run lock (a stop from inside the
        // frame): give way instead of waiting for it.
        if (!_running || _runWaiters.load() > 0) return false;
        std::this_thread::sleep_for(kWorldLockRetry);
    }
    return true;
}

Clock::time_point StampWorker::pass() {
    const Clock::time_point now = Clock::now();
    if (!_hero || !_enemy || !_layer) return now + kMaxWait;
    if (wholeMilliseconds(_lastSampleTime, now) > _timeout) {
        std::unique_lock<WorldLock> world(_worldLock, std::defer_lock);
        if (!lockWorld(world)) return now + kWorldLockRetry;
        _lastSampleTime = Clock::now();
        sampleHero();
    }
    Clock::time_point next = _lastSampleTime + std::chrono::milliseconds(_timeout + 1);
    const float matchTime = static_cast<float>(wholeMilliseconds(_startTime, now)) * 0.001f;
    if (dueBy(matchTime, next)) {
        std::unique_lock<WorldLock> world(_worldLock, std::defer_lock);
        if (!lockWorld(world)) return now + kWorldLockRetry;
        replay(matchTime);
        dueBy(matchTime, next);
    }
    return next;
}

bool StampWorker::dueBy(float matchTime, Clock::time_point& next) const {
    const StampData& run = *_enemyRun;
    bool due = false;
    auto consider = [&](const auto* stamp) {
        if (!stamp) return;
        if (stamp->time <= matchTime) {
            due = true;
        } else {
            next = std::min(next, dueAt(stamp->time));
        }
    };
    consider(run.getCurrentStateStamp());
    consider(run.getCurrentRopeStamp());
    consider(run.getCurrentForceStamp());
    consider(run.getCurrentRopeLengthStamp());
    consider(run.getCurrentStarStamp());
    return due;
}

void StampWorker::sampleHero() {
    b2Body* body = _hero->getBody();
    if (!body) return;
    _heroRun->addStateStamp(getTimeLast(), body->GetPosition(), body->GetLinearVelocity(),
                            body->GetAngularVelocity());
}

void StampWorker::replay(float now) {
    StampData& run = *_enemyRun;
    b2Body* body = _enemy->getBody();
    for (const auto* s = run.getCurrentStateStamp(); s && s->time <= now; s = run.getNextStateStamp()) {
        if (!body || _enemy->isInPortal() || _enemy->isInGate()) {
            _travelled = true;
            continue;
        }
        if (_replaySamples.size() < _replaySamples.capacity()) {
            _replaySamples.push_back(ReplaySample{s->time, s->position, body->GetPosition(),
                                                  !_travelled && continuesRun(*s, *body)});
        }
        _previousState = *s;
        _hasPreviousState = true;
        _travelled = false;
        body->SetTransform(s->position, body->GetAngle());
        if (body->GetType() != b2_staticBody) {
            body->SetLinearVelocity(s->velocity);
            if (s->velocity.x != 0.0f || s->velocity.y != 0.0f) body->SetAwake(true);
        }
    }
    for (const auto* s = run.getCurrentRopeStamp(); s && s->time <= now; s = run.nextRopeStamp()) {
        ++_ropesQueued;
        if (s->isRelease()) {
            post([](StampWorker& worker) {
                --worker._ropesQueued;
                worker._enemy->destroyRope();
            });
        } else {
            const b2Vec2 origin = s->origin;
            const b2Vec2 target = s->target;
            post([origin, target](StampWorker& worker) {
                --worker._ropesQueued;
                Enemy* enemy = worker._enemy;
                enemy->destroyPortalRope();
                enemy->getBody()->SetTransform(origin, enemy->getBody()->GetAngle());
                // A rope yanks a racer at rest awake, as holding the rope does for the hero.
                if (enemy->createRope(target)) enemy->getBody()->SetAwake(true);
            });
        }
    }
    for (const auto* s = run.getCurrentForceStamp(); s && s->time <= now; s = run.nextForceStamp()) {
        if (body && body->GetType() == b2_dynamicBody) body->ApplyForceToCenter(s->force, true);
    }
    for (const auto* s = run.getCurrentRopeLengthStamp(); s && s->time <= now;
         s = run.nextRopeLengthStamp()) {
        if (_ropesQueued.load() > 0) {
            // The rope this length belongs to is still on its way to the game thread (a rope shot and its
            // first length often share a millisecond): set the length there, after the rope.
            const float length = s->length;
            post([length](StampWorker& worker) {
                engine::Rope& rope = worker._enemy->getRope();
                if (!rope || length == rope.maxLength()) return;
                rope.setMaxLength(length);
                worker._enemy->destroyVRope();
                worker._enemy->createVRope();
            });
            continue;
        }
        engine::Rope& rope = _enemy->getRope();
        if (!rope || s->length == rope.maxLength()) continue;
        rope.setMaxLength(s->length);
        post([](StampWorker& worker) {
            worker._enemy->destroyVRope();
            worker._enemy->createVRope();
        });
    }
    for (const auto* s = run.getCurrentStarStamp(); s && s->time <= now; s = run.nextStarStamp()) {
        const std::string name = s->name;
        switch (s->type) {
            case StampData::StarStamp::Created:
                post([name](StampWorker&) {
                    Facade::getInstance()->sendNotification("create_enemy_star",
                                                            engine::String::create(name));
                });
                break;
            case StampData::StarStamp::Grabbed:
                post([name](StampWorker& worker) {
                    worker._layer->removeStar(name);
                    worker._enemy->setHaveStar(true);
                });
                break;
            case StampData::StarStamp::Scored:
                post([](StampWorker& worker) {
                    Facade::getInstance()->sendNotification("add_enemy_score");
                    worker._enemy->setHaveStar(false);
                });
                break;
            default:
                break;
        }
    }
}

bool StampWorker::continuesRun(const StampData::StateStamp& stamp, const b2Body& body) const {
    if (!_hasPreviousState) return true;
    // Where the run would be had it moved freely since its previous stamp; a racer on a rope or bouncing
    // strays from that by far less than a reset or a portal exit moves it.
    const float dt = stamp.time - _previousState.time;
    const b2Vec2 g = body.GetWorld()->GetGravity();
    const b2Vec2 expected = _previousState.position + dt * _previousState.velocity + (0.5f * dt * dt) * g;
    return b2Distance(expected, stamp.position) < kJump;
}

void StampWorker::post(std::function<void(StampWorker&)> task) {
    if (!_scheduler) return;
    std::weak_ptr<Link> link = _link;
    const unsigned long long generation = _link->generation.load();
    _scheduler->performFunctionInMainThread([this, link, generation, task = std::move(task)] {
        std::shared_ptr<Link> alive = link.lock();
        if (!alive || alive->generation.load() != generation) return;
        if (!_enemy || !_layer) return;
        std::lock_guard<WorldLock> world(_worldLock);
        task(*this);
    });
}
