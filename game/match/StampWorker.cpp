/*
 * Records the hero and plays back stored runs in short passes on a second thread, in step with the
 * physics. advanceClock() moves the match clock, and followClock() raises a request once the clock
 * reaches _nextPassMicros. work() answers it with pass(), which samples the hero and replays the
 * due stamps, and then works out when the next pass is due. Changes the worker must not make
 * itself are queued with post() and run by followClock() after the answer. Requests and answers
 * are counted, so each side can tell whether the other has caught up, and halt() ends both waits.
 */
#include "game/match/StampWorker.h"

#include <box2d/box2d.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/LevelNotes.h"
#include "game/match/MatchNotes.h"

namespace {
// A run that moved farther than this from where free motion would have taken it was teleported.
constexpr float kJump = 1.0f;
// As the next pass time it is later than any clock the match reaches, so followClock() returns at
// once.
constexpr long long kNever = std::numeric_limits<long long>::max();
// Requests closer together than this are looked for before the worker sleeps.
constexpr auto kLookLongest = std::chrono::microseconds(500);
}  // namespace

StampWorker::StampWorker()
    : _heroRun(StampData::create()), _enemyRun(StampData::create()), _ownRun(StampData::create()) {
    _heroRun->retain();
    _enemyRun->retain();
    _ownRun->retain();
}

StampWorker::~StampWorker() {
    // The thread must have ended before the runs it reads are released, and destroying a
    // std::thread that is still joinable would terminate the program.
    stop();
    _heroRun->release();
    _enemyRun->release();
    _ownRun->release();
}

void StampWorker::setHero(Hero* hero) {
    std::lock_guard<std::mutex> lock(_runLock);
    _hero = hero;
    // Voids tasks that followClock() has already taken out of the queue and that were meant for
    // the former hero.
    ++_generation;
}

void StampWorker::setEnemy(Enemy* enemy) {
    std::lock_guard<std::mutex> lock(_runLock);
    _enemy = enemy;
    ++_generation;
}

void StampWorker::setGameLayer(GameLayer* layer) {
    std::lock_guard<std::mutex> lock(_runLock);
    _layer = layer;
    ++_generation;
}

void StampWorker::setTimeout(int milliseconds) {
    std::lock_guard<std::mutex> lock(_runLock);
    _timeout = milliseconds;
}

void StampWorker::setPassHook(std::function<void()> hook) {
    std::lock_guard<std::mutex> lock(_runLock);
    _passHook = std::move(hook);
}

void StampWorker::setHeroConfig(bool magnet, bool funnel, bool catapult) {
    std::lock_guard<std::mutex> lock(_runLock);
    _heroRun->addConfigStamp(magnet, funnel, catapult);
}

void StampWorker::setPrevious(const engine::String* text) {
    setPrevious(text ? text->getString() : std::string());
}

void StampWorker::setPrevious(const std::string& text) {
    std::lock_guard<std::mutex> lock(_runLock);
    _enemyRun->clear();
    _enemyRun->fromJsonText(text);
    _replaySamples.clear();
    // One slot for each state stamp. replayRun() stops adding samples at this capacity, so a pass
    // does not allocate for them.
    _replaySamples.reserve(_enemyRun->getStateStamps().size());
    _hasPreviousState = false;
    _travelled = false;
    const StampData::ConfigStamp config = _enemyRun->getConfigStamp();
    // Boosts are switched on here and not off, and they reach the enemy only if setEnemy() came
    // first.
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

void StampWorker::setOwnRun(const std::string& savedRun) {
    std::lock_guard<std::mutex> lock(_runLock);
    _ownRun->clear();
    _replayOwn = !savedRun.empty();
    if (!_replayOwn) return;
    _ownRun->fromJsonText(savedRun);
    // The saved run is mirrored for the other side, so mirroring it once more brings it back to
    // the hero's.
    _ownRun->invert();
    _ownRun->setStarSide('A');
    const StampData::ConfigStamp config = _ownRun->getConfigStamp();
    if (_hero) {
        if (config.magnet) _hero->setMagnetEnabled();
        if (config.funnel) _hero->setFunnelEnabled();
        if (config.catapult) _hero->setCatapultEnabled();
    }
    if (_layer) {
        _layer->showAnimation("finishRing", "gravityHero", config.funnel);
        _layer->showAnimation("pedestal_A", "", config.catapult);
    }
}

void StampWorker::start() {
    {
        // halt() gives up the lock to join the old thread, which is why the new match is set up
        // under a second lock. Assigning to _thread while it is still joinable would terminate the
        // program.
        std::unique_lock<std::mutex> lock(_runLock);
        halt(lock);
    }
    {
        std::lock_guard<std::mutex> lock(_runLock);
        _clockMicros = 0;
        _lastSampleMicros = 0;
        // The first pass replays what is due at time 0.
        _nextPassMicros = 0;
        _enemyRun->reset();
        _ownRun->reset();
        _running = true;
        _thread = std::thread(&StampWorker::work, this);
    }
    // Clock and next pass are both 0, so this asks for a pass at once; the run lock must be free
    // by now, as followClock() takes it.
    followClock();
}

float StampWorker::matchTime(long long clockMicros) {
    // The integer division drops the part below a millisecond: 16667 microseconds become 16 ms, or
    // 0.016 s. Recording and replay both go through this rounding, so a stamp falls due at the
    // same clock value it was recorded at.
    return static_cast<float>(clockMicros / 1000) * 0.001f;
}

float StampWorker::getTimeLast() const {
    return matchTime(_clockMicros.load());
}

long long StampWorker::dueAt(float time) {
    // Written as a negated comparison so that a NaN, which fails every ordered comparison, also
    // ends up as never.
    if (!(time <= 1e9f)) return kNever;
    if (time <= 0.0f) return 0;
    // The first whole millisecond whose match time is not earlier than the stamp's.
    long long ms = static_cast<long long>(std::ceil(static_cast<double>(time) * 1000.0));
    while (ms > 0 && matchTime((ms - 1) * 1000) >= time) --ms;
    while (matchTime(ms * 1000) < time) ++ms;
    return ms * 1000;
}

void StampWorker::advanceClock(float dt) {
    // Zero, negative and NaN steps leave the clock alone, so it never runs backwards during a
    // match.
    if (!(dt > 0.0f)) return;
    _clockMicros.store(_clockMicros.load() + std::llround(static_cast<double>(dt) * 1e6));
}

void StampWorker::followClock() {
    // Frames on which nothing is due leave here without touching the lock or waking the worker.
    if (!_running || _clockMicros.load() < _nextPassMicros.load()) return;
    std::unique_lock<std::mutex> lock(_runLock);
    if (!_running) return;
    // Counted under the run lock, so the worker cannot miss it between checking its condition and
    // going to sleep.
    const unsigned long long request = ++_requests;
    lock.unlock();
    _wake.notify_one();
    // A pass takes microseconds: look for the answer a little while before going to sleep for it.
    awhile([this, request] { return !_running || _answered >= request; });
    lock.lock();
    _done.wait(lock, [this, request] { return !_running || _answered >= request; });
    std::vector<std::function<void(StampWorker&)>> tasks;
    // Taken out under the lock but run without it: a task may end up in stop() or a setter, which
    // lock _runLock themselves.
    tasks.swap(_tasks);
    const unsigned long long generation = _generation.load();
    lock.unlock();
    // What the pass left for the game thread, before the world's next step, as the recorded hero did it.
    for (auto& task : tasks) {
        // A task that stopped the match (or dropped the level) voids the rest.
        if (_generation.load() != generation || !_enemy || !_hero || !_layer) break;
        // Held for one task at a time and released in between.
        std::lock_guard<GameLayer::WorldLock> world(_layer->getWorldLock());
        task(*this);
    }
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
    std::unique_lock<std::mutex> lock(_runLock);
    _running = false;
    // The enemy's run serves as scratch space for the mirrored copy, so the opponent's run is gone
    // afterwards and the next match needs setPrevious() again.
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
    std::unique_lock<std::mutex> lock(_runLock);
    _running = false;
    // All three runs go, so a run meant for the next match has to be loaded after this call.
    _heroRun->clear();
    _enemyRun->clear();
    _ownRun->clear();
    _replayOwn = false;
    halt(lock);
}

// The counters go back to 0 because the dropped tasks will no longer count them down. The lock is
// released before the join, since the worker needs it to leave its loop.
void StampWorker::halt(std::unique_lock<std::mutex>& runLock) {
    _running = false;
    ++_generation;
    _ropesQueued = 0;
    _ownRopesQueued = 0;
    _tasks.clear();
    runLock.unlock();
    _wake.notify_all();
    _done.notify_all();
    // A thread cannot join itself, so a call made on the worker thread skips the join.
    if (_thread.joinable() && _thread.get_id() != std::this_thread::get_id()) _thread.join();
}

std::vector<StampWorker::ReplaySample> StampWorker::takeReplaySamples() {
    std::lock_guard<std::mutex> lock(_runLock);
    std::vector<ReplaySample> samples;
    // The new list gets the old capacity before the swap; with a capacity of 0, replayRun() would
    // keep no further samples.
    samples.reserve(_replaySamples.capacity());
    samples.swap(_replaySamples);
    return samples;
}

template <typename Done>
void StampWorker::awhile(Done done, Clock::duration limit) {
    const Clock::time_point until = Clock::now() + limit;
    while (!done() && Clock::now() < until) std::this_thread::yield();
}

void StampWorker::work() {
    std::unique_lock<std::mutex> lock(_runLock);
    Clock::time_point lastRequest = Clock::now();
    // Starts far above kLookLongest, so the first wait goes straight to sleep.
    Clock::duration gap = std::chrono::hours(1);
    for (;;) {
        auto asked = [this] { return !_running || _requests != _answered; };
        // Frames back to back (a headless match) ask again within a few dozen microseconds: then the worker
        // looks for the next request as long as the last ones took to come, before it sleeps. Frames paced
        // at 60 a second never make it look.
        if (!asked() && gap < kLookLongest) {
            lock.unlock();
            // With the last requests 50 microseconds apart, it looks for up to 100 before it
            // sleeps.
            awhile(asked, 2 * gap);
            lock.lock();
        }
        _wake.wait(lock, asked);
        if (!_running) break;
        const Clock::time_point now = Clock::now();
        gap = now - lastRequest;
        lastRequest = now;
        const unsigned long long request = _requests;
        if (_passHook) {
            lock.unlock();
            _passHook();
            lock.lock();
            // The hook ran without the lock, so the match may have been stopped meanwhile.
            if (!_running) break;
        }
        const long long clock = _clockMicros.load();
        // When the world lock was taken, _nextPassMicros stays as it was, still due, and the next
        // step asks again.
        if (pass(clock)) _nextPassMicros = nextPassAt();
        // Answered even if the pass did nothing; otherwise the game thread would wait on.
        _answered = request;
        lock.unlock();
        _done.notify_all();
        lock.lock();
    }
    // Evens the counts, so the thread of the next match does not find an old request waiting.
    _answered = _requests.load();
    lock.unlock();
    _done.notify_all();
}

bool StampWorker::pass(long long clock) {
    if (!_hero || !_enemy || !_layer) {
        _nextPassMicros = kNever;
        return false;
    }
    // The game thread has let go of the world and waits for this pass; only a caller that still holds the
    // world around its frame keeps it, and then the pass waits for the next step.
    std::unique_lock<GameLayer::WorldLock> world(_layer->getWorldLock(), std::try_to_lock);
    if (!world.owns_lock()) return false;
    const float now = matchTime(clock);
    // The comparison is strict on whole milliseconds: with a period of 100, the next sample comes
    // 101 ms after the last.
    if ((clock - _lastSampleMicros) / 1000 > _timeout) {
        // Moves on in a replay too, or nextPassAt() would keep naming a time already past.
        _lastSampleMicros = clock;
        // A replay records nothing.
        if (!_replayOwn) sampleHero(now);
    }
    replay(now);
    if (_replayOwn) replayRun(*_ownRun, _hero, true, now);
    return true;
}

long long StampWorker::nextPassAt() const {
    const StampData& run = *_enemyRun;
    // Must match the test in pass(): with a period of 100 the sample is due 101000 microseconds
    // after the last. A negative period counts as -1, which makes it due at once.
    long long next = _lastSampleMicros + (static_cast<long long>(std::max(_timeout, -1)) + 1) * 1000;
    auto consider = [&next](const auto* stamp) {
        // A track that has run out gives null and no longer bears on the time.
        if (stamp) next = std::min(next, dueAt(stamp->time));
    };
    consider(run.getCurrentStateStamp());
    consider(run.getCurrentRopeStamp());
    consider(run.getCurrentForceStamp());
    consider(run.getCurrentRopeLengthStamp());
    consider(run.getCurrentStarStamp());
    if (_replayOwn) {
        const StampData& own = *_ownRun;
        consider(own.getCurrentStateStamp());
        consider(own.getCurrentRopeStamp());
        consider(own.getCurrentForceStamp());
        consider(own.getCurrentRopeLengthStamp());
        consider(own.getCurrentStarStamp());
    }
    return next;
}

void StampWorker::sampleHero(float matchTime) {
    b2Body* body = _hero->getBody();
    if (!body) return;
    _heroRun->addStateStamp(matchTime, body->GetPosition(), body->GetLinearVelocity(),
                            body->GetAngularVelocity());
}

void StampWorker::replay(float now) {
    replayRun(*_enemyRun, _enemy, false, now);
}

PlayerObject* StampWorker::racer(bool own) const {
    if (own) return _hero;
    return _enemy;
}

void StampWorker::replayRun(StampData& run, PlayerObject* racer, bool own, float now) {
    b2Body* body = racer->getBody();
    // After a long step several stamps may be due: with stamps at 0.1 and 0.2 and `now` at 0.25,
    // both are applied in order and the later one stands.
    for (const auto* s = run.getCurrentStateStamp(); s && s->time <= now; s = run.getNextStateStamp()) {
        // In a portal or gate the racer moves by its own rules, so the stamp is used up without
        // being applied; for the enemy, the next sample is then marked as not comparable.
        if (!body || racer->isInPortal() || racer->isInGate()) {
            if (!own) _travelled = true;
            continue;
        }
        if (!own) {
            if (_replaySamples.size() < _replaySamples.capacity()) {
                // Taken before SetTransform() below, so it shows how far the enemy had strayed
                // from its run.
                _replaySamples.push_back(ReplaySample{s->time, s->position, body->GetPosition(),
                                                      !_travelled && continuesRun(*s, *body)});
            }
            _previousState = *s;
            _hasPreviousState = true;
            _travelled = false;
        }
        // Position and velocity are replayed; the body keeps its own angle.
        body->SetTransform(s->position, body->GetAngle());
        if (body->GetType() != b2_staticBody) {
            body->SetLinearVelocity(s->velocity);
            if (s->velocity.x != 0.0f || s->velocity.y != 0.0f) body->SetAwake(true);
        }
    }
    for (const auto* s = run.getCurrentRopeStamp(); s && s->time <= now; s = run.nextRopeStamp()) {
        // Counted when queued and counted down when the task runs, so the rope length loop below
        // can tell that a rope is still pending.
        ++ropesQueued(own);
        if (s->isRelease()) {
            post([own](StampWorker& worker) {
                --worker.ropesQueued(own);
                worker.racer(own)->destroyRope();
            });
        } else {
            // Copied because the task runs after the pass, when the stamp it came from may be
            // gone.
            const b2Vec2 origin = s->origin;
            const b2Vec2 target = s->target;
            post([own, origin, target](StampWorker& worker) {
                --worker.ropesQueued(own);
                PlayerObject* racer = worker.racer(own);
                racer->destroyPortalRope();
                // The racer is put where the shot was fired, so the rope is made from the recorded
                // spot and not from wherever the racer has drifted.
                racer->getBody()->SetTransform(origin, racer->getBody()->GetAngle());
                // A rope yanks a racer at rest awake, as holding the rope does for the hero.
                if (racer->createRope(target)) racer->getBody()->SetAwake(true);
            });
        }
    }
    for (const auto* s = run.getCurrentForceStamp(); s && s->time <= now; s = run.nextForceStamp()) {
        // Box2D adds forces up until its next step, so several due at once act together there.
        if (body && body->GetType() == b2_dynamicBody) body->ApplyForceToCenter(s->force, true);
    }
    for (const auto* s = run.getCurrentRopeLengthStamp(); s && s->time <= now;
         s = run.nextRopeLengthStamp()) {
        if (ropesQueued(own).load() > 0) {
            // The rope this length belongs to is still on its way to the game thread (a rope shot and its
            // first length often share a millisecond): set the length there, after the rope.
            const float length = s->length;
            post([own, length](StampWorker& worker) {
                PlayerObject* racer = worker.racer(own);
                engine::Rope& rope = racer->getRope();
                if (!rope || length == rope.maxLength()) return;
                rope.setMaxLength(length);
                racer->destroyVRope();
                racer->createVRope();
            });
            continue;
        }
        engine::Rope& rope = racer->getRope();
        // An unchanged length is skipped, which saves rebuilding the VRope.
        if (!rope || s->length == rope.maxLength()) continue;
        // The joint's length changes within the pass, under the world lock; the VRope is left to
        // the game thread.
        rope.setMaxLength(s->length);
        post([own](StampWorker& worker) {
            worker.racer(own)->destroyVRope();
            worker.racer(own)->createVRope();
        });
    }
    for (const auto* s = run.getCurrentStarStamp(); s && s->time <= now; s = run.nextStarStamp()) {
        const std::string name = s->name;
        switch (s->type) {
            case StampData::StarStamp::Created:
                if (own) {
                    // The star the hero was offered, as it was offered.
                    post([name](StampWorker& worker) { worker._layer->createStar(name); });
                } else {
                    post([name](StampWorker&) {
                        Facade::getInstance()->sendNotification(MatchNotes::kCreateEnemyStar,
                                                                engine::String::create(name));
                    });
                }
                break;
            case StampData::StarStamp::Grabbed:
                // Taking the star away and marking the racer as its holder happen in one task, so
                // no world step falls between them.
                post([own, name](StampWorker& worker) {
                    worker._layer->removeStar(name);
                    worker.racer(own)->setHaveStar(true);
                });
                break;
            case StampData::StarStamp::Scored:
                post([own](StampWorker& worker) {
                    Facade::getInstance()->sendNotification(own ? LevelNotes::kAddPlayerScore
                                                                : MatchNotes::kAddEnemyScore);
                    worker.racer(own)->setHaveStar(false);
                });
                break;
            default:
                break;
        }
    }
}

bool StampWorker::continuesRun(const StampData::StateStamp& stamp, const b2Body& body) const {
    // The first stamp has nothing to be compared with and counts as following on.
    if (!_hasPreviousState) return true;
    // Where the run would be had it moved freely since its previous stamp; a racer on a rope or bouncing
    // strays from that by far less than a reset or a portal exit moves it.
    const float dt = stamp.time - _previousState.time;
    const b2Vec2 g = body.GetWorld()->GetGravity();
    // Position after free flight, p + v*dt + g*dt²/2. From (0, 0) at velocity (2, 0) with gravity
    // (0, -10), 0.1 s leads to (0.2, -0.05): a stamp at (0.25, -0.1) follows on, one at (5, 0) is
    // a jump.
    const b2Vec2 expected = _previousState.position + dt * _previousState.velocity + (0.5f * dt * dt) * g;
    return b2Distance(expected, stamp.position) < kJump;
}

// Called during a pass, with the run lock held; tasks run in the order they were queued, which the
// rope count relies on.
void StampWorker::post(std::function<void(StampWorker&)> task) {
    _tasks.push_back(std::move(task));
}
