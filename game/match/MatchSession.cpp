/*
 * Stands between the level world and the stamp worker: what the world reports is recorded first
 * and then handed to the observer, if there is one. The world's steps drive the worker's clock
 * through worldStepped() and stepEnded(), in that order. worldLoaded() gives the worker its
 * racers, and worldCleared() and levelDetached() take them away before they can go stale.
 */
#include "game/match/MatchSession.h"

#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/match/StampWorker.h"
#include "protocol/StampData.h"

MatchSession::MatchSession() : _worker(std::make_unique<StampWorker>()) {}

MatchSession::~MatchSession() {
    // The level world may outlive the session, so it must forget this pointer first;
    // levelDetached() then stops the worker and clears the borrowed pointers.
    if (_layer) _layer->setEvents(nullptr);
    levelDetached(_layer);
}

void MatchSession::setOpponent(const std::string& run) {
    _opponent = run;
    _worker->setPrevious(run);
}

void MatchSession::setOwnRun(const std::string& ownRun) {
    _worker->setOwnRun(ownRun);
}

void MatchSession::setHeroConfig(bool magnet, bool funnel, bool catapult) {
    _worker->setHeroConfig(magnet, funnel, catapult);
    if (_layer) _layer->setHeroConfig(magnet, funnel, catapult);
}

void MatchSession::start() {
    _worker->start();
    // A replay offers the stars its run was offered.
    if (_layer && !_replay) _layer->createRandomStar();
}

std::string MatchSession::finish() {
    // The run has to be taken before stop(), which empties it.
    std::string run = _worker->getSave();
    _worker->stop();
    return run;
}

void MatchSession::stop() {
    _worker->stop();
}

float MatchSession::getMatchTime() const {
    return _worker->getTimeLast();
}

void MatchSession::heroScored(int heroScore) {
    // Points 1 and 2 bring another star, the third does not; the point is recorded either way.
    if (heroScore < kWinningScore && _layer) _layer->createRandomStar();
    _worker->addStarStamp(StampData::StarStamp::Scored, "0");
}

void MatchSession::enemyStarOffered(const std::string& id, int enemyScore) {
    if (enemyScore < kWinningScore && _layer) _layer->createStar(id);
}

bool MatchSession::isRunning() const {
    return _worker->isRun();
}

void MatchSession::levelAttached(GameLayer* layer) {
    if (_layer && _layer != layer) {
        _layer->setEvents(nullptr);
        levelDetached(_layer);
    }
    _layer = layer;
}

void MatchSession::levelDetached(GameLayer* layer) {
    // A late call from a level that has already been replaced must not detach the current one.
    if (layer != _layer) return;
    _worker->stop();
    _worker->setHero(nullptr);
    _worker->setEnemy(nullptr);
    _worker->setGameLayer(nullptr);
    _layer = nullptr;
}

void MatchSession::worldLoaded() {
    // Stopping also empties the worker's runs, so setOpponent(), setOwnRun() and setHeroConfig()
    // have to come after this to count for the next start().
    _worker->stop();
    _worker->setHero(_layer->getHero());
    _worker->setEnemy(_layer->getEnemy());
    _worker->setGameLayer(_layer);
}

void MatchSession::worldCleared() {
    _worker->stop();
    _worker->setHero(nullptr);
    _worker->setEnemy(nullptr);
}

void MatchSession::worldStepped(float dt) {
    if (_worker->getGameLayer()) _worker->advanceClock(dt);
}

void MatchSession::stepEnded() {
    if (_worker->getGameLayer()) _worker->followClock();
}

void MatchSession::ropeShot(const b2Vec2& origin, const b2Vec2& anchor) {
    _worker->addRopeStamp(origin, anchor);
    if (_observer) _observer->ropeShot(anchor);
}

void MatchSession::ropeReleased() {
    // A release goes into the same list as the shots, marked by its origin's y, which keeps the
    // two in the order they happened.
    _worker->addRopeStamp(b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
    if (_observer) _observer->ropeReleased();
}

void MatchSession::pushed(const b2Vec2& force) {
    _worker->addForceStamp(force);
    if (_observer) _observer->pushed(force);
}

void MatchSession::ropeLengthChanged(float length) {
    _worker->addRopeLengthStamp(length);
}

void MatchSession::starOffered(const std::string& id) {
    _worker->addStarStamp(StampData::StarStamp::Created, id);
    if (_observer) _observer->starOffered(id);
}

void MatchSession::starGrabbed(const std::string& id) {
    _worker->addStarStamp(StampData::StarStamp::Grabbed, id);
    if (_observer) _observer->starGrabbed(id);
}

void MatchSession::heroReset() {
    if (_observer) _observer->heroReset();
}
