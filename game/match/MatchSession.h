#pragma once

#include <memory>
#include <string>

#include "game/level/Input.h"
#include "game/level/LevelEvents.h"

class GameLayer;
class StampWorker;

// One match as the level world plays it: owns the input state the hero reads, the stamp worker that records
// the hero and replays the opponent, and the rules every kind of match shares (a new star after each point
// below the winning score, the enemy's stars while it has not won). The level world reports to it through
// `LevelEvents`; the level screen, the tutorial and the headless match each own one and hear what happens
// through an `Observer`. Main thread only (the worker keeps its own thread).
class MatchSession : public LevelEvents {
public:
    // Points that win a match.
    static constexpr int kWinningScore = 3;

    // What the owner of the session hears, after the session has recorded it. Every call is optional.
    class Observer {
    public:
        virtual ~Observer() = default;
        virtual void ropeShot(const b2Vec2& /*anchor*/) {}
        virtual void ropeReleased() {}
        virtual void pushed(const b2Vec2& /*force*/) {}
        virtual void starOffered(const std::string& /*id*/) {}
        virtual void starGrabbed(const std::string& /*id*/) {}
        virtual void heroReset() {}
    };

    MatchSession();
    // Stops the worker and lets go of the level world.
    ~MatchSession() override;
    MatchSession(const MatchSession&) = delete;
    MatchSession& operator=(const MatchSession&) = delete;

    // Borrowed; null for none.
    void setObserver(Observer* observer) { _observer = observer; }
    // The level world reporting here (borrowed), or null.
    GameLayer* getLayer() const { return _layer; }
    StampWorker& getWorker() { return *_worker; }

    // The opponent's run as JSON text (empty: an enemy that stays still), replayed from start().
    void setOpponent(const std::string& run);
    // The opponent's run as it was given (kept for watching the match again).
    const std::string& getOpponent() const { return _opponent; }
    // Makes this session a replay of a match already played (before the level world is made): the hero is a
    // ReplayHero moved by `ownRun` (the saved, mirrored run of that match, given after the level world is
    // made), no star is picked at random and nothing is recorded.
    void setReplay(bool replay) { _replay = replay; }
    void setOwnRun(const std::string& ownRun);
    // The hero's boosts: recorded in its run and switched on in the level world.
    void setHeroConfig(bool magnet, bool funnel, bool catapult);
    // Starts the match: the worker records and replays from match time 0, the first star is offered.
    void start();
    // Ends the match: the hero's run mirrored for the other side, as JSON text; the worker is stopped.
    std::string finish();
    // Stops the worker without keeping the run.
    void stop();
    // Seconds on the match clock.
    float getMatchTime() const;

    // The rules after a point: the hero's `heroScore`-th offers the next star while it is below the winning
    // score and records the point; the enemy's star `id` appears while `enemyScore` is below it.
    void heroScored(int heroScore);
    void enemyStarOffered(const std::string& id, int enemyScore);

    // LevelEvents.
    Input& getInput() override { return _input; }
    bool isRunning() const override;
    bool isReplay() const override { return _replay; }
    void levelAttached(GameLayer* layer) override;
    void levelDetached(GameLayer* layer) override;
    void worldLoaded() override;
    void worldCleared() override;
    void worldStepped(float dt) override;
    void stepEnded() override;
    void ropeShot(const b2Vec2& origin, const b2Vec2& anchor) override;
    void ropeReleased() override;
    void pushed(const b2Vec2& force) override;
    void ropeLengthChanged(float length) override;
    void starOffered(const std::string& id) override;
    void starGrabbed(const std::string& id) override;
    void heroReset() override;

private:
    Input _input;
    std::unique_ptr<StampWorker> _worker;
    GameLayer* _layer = nullptr;
    Observer* _observer = nullptr;
    std::string _opponent;
    bool _replay = false;
};
