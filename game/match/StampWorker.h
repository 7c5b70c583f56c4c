#pragma once

#include <box2d/b2_math.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "game/match/StampData.h"

class b2Body;
class Enemy;
class GameLayer;
class Hero;
namespace engine {
class Scheduler;
class String;
}  // namespace engine

// Records the hero's run and replays the opponent's run as the enemy during one match, on a worker thread
// of its own. It shares the physics world with the game thread under two locks, always taken in this
// order: the run lock (held by the worker for each pass) and the world lock (held by whoever touches the
// world). Between passes it sleeps until the next stamp or hero sample is due, at most 1 ms. Work only the
// game thread may do (ropes, stars, notifications) is queued to it and does nothing once the match it
// belongs to has stopped or the worker is gone. Its passes fall on the match clock's whole milliseconds, so a
// replay meets the game thread's frames where the recording did. Game thread unless a line says otherwise.
class StampWorker {
public:
    // The lock of the physics world. Recursive, so game code running under it may take it again.
    using WorldLock = std::recursive_mutex;
    using Clock = std::chrono::steady_clock;

    // One replayed state stamp: where the enemy was when the stamp fell due, and where the run said.
    struct ReplaySample {
        float time;
        b2Vec2 recorded;
        b2Vec2 actual;
        // False when the two cannot be compared: the run jumped since its previous stamp (a reset, a portal
        // exit), or the enemy has just come out of a portal or the funnel, where it travels by its own rules.
        bool comparable;
    };

    StampWorker();
    // Stops the thread (it has left its loop when this returns).
    ~StampWorker();
    StampWorker(const StampWorker&) = delete;
    StampWorker& operator=(const StampWorker&) = delete;

    // The racers and the world it works on (borrowed; null detaches). Waits for a pass in progress.
    void setHero(Hero* hero);
    void setEnemy(Enemy* enemy);
    void setGameLayer(GameLayer* layer);
    Hero* getHero() const { return _hero; }
    Enemy* getEnemy() const { return _enemy; }
    GameLayer* getGameLayer() const { return _layer; }

    // The hero's state sample period, milliseconds (100).
    void setTimeout(int milliseconds);
    // Records the hero's boosts in its run.
    void setHeroConfig(bool magnet, bool funnel, bool catapult);
    // Loads the opponent's run (a JSON text; null or bad text replays nothing) and switches on its boosts
    // on the enemy and the level's decorations.
    void setPrevious(const engine::String* text);
    void setPrevious(const std::string& text);

    // Starts recording and replay at match time 0 (a thread already running is stopped first).
    void start();
    // Whether a match is running. Any thread.
    bool isRun() const { return _running.load(); }
    // Seconds since start(), whole milliseconds. Any thread.
    float getTimeLast() const;
    // When start() was called (the origin of the match clock). Any thread while a match runs.
    Clock::time_point getStartTime() const { return _startTime; }

    // Hero events, stamped at the current match time.
    void addRopeStamp(b2Vec2 origin, b2Vec2 target);
    void addForceStamp(b2Vec2 force);
    void addRopeLengthStamp(float length);
    void addStarStamp(StampData::StarStamp::Type type, const std::string& name);

    // Stops and returns the hero's run mirrored for the other side, as JSON text; both runs are emptied.
    std::string getSave();
    // Stops and empties both runs.
    void stop();

    // The two runs (borrowed). Read them only while the worker is stopped, or under the run lock.
    StampData* getHeroStamp() const { return _heroRun; }
    StampData* getEnemyStamp() const { return _enemyRun; }

    // The world lock (see above). Any thread.
    WorldLock& getWorldLock() { return _worldLock; }

    // The state stamps replayed since the last call, in order (the enemy's distance from its run).
    std::vector<ReplaySample> takeReplaySamples();

private:
    struct Link;

    void work();
    // One pass under the run lock; returns when the next pass is due.
    Clock::time_point pass();
    void sampleHero();
    // Whether a stamp of the enemy's run is due at `matchTime`; moves `next` back to the next one not yet
    // due.
    bool dueBy(float matchTime, Clock::time_point& next) const;
    void replay(float now);
    // Takes the world lock, giving up (false) when the match stops meanwhile.
    bool lockWorld(std::unique_lock<WorldLock>& lock);
    // Whole milliseconds since `from`.
    static long long wholeMilliseconds(Clock::time_point from, Clock::time_point to);
    // The moment a stamp of run time `time` falls due.
    Clock::time_point dueAt(float time) const;
    // Whether `stamp` follows on from the previous replayed state stamp without a jump.
    bool continuesRun(const StampData::StateStamp& stamp, const b2Body& body) const;
    // Hands `task` to the game thread; it runs only while this match is still the current one.
    void post(std::function<void(StampWorker&)> task);
    // Stops the thread and invalidates queued tasks; returns with the run lock released.
    void halt(std::unique_lock<std::mutex>& runLock);
    // Takes the run lock from the game thread; a pass waiting for the world lock gives way meanwhile.
    std::unique_lock<std::mutex> lockRun();

    std::mutex _runLock;
    WorldLock _worldLock;
    std::condition_variable _wake;
    Hero* _hero = nullptr;
    Enemy* _enemy = nullptr;
    GameLayer* _layer = nullptr;
    int _timeout = 100;
    std::atomic<bool> _running{false};
    std::atomic<int> _runWaiters{0};
    // Rope shots and releases handed to the game thread that have not run yet.
    std::atomic<int> _ropesQueued{0};
    StampData* _heroRun;
    StampData* _enemyRun;
    Clock::time_point _startTime;
    Clock::time_point _lastSampleTime;
    std::thread _thread;
    engine::Scheduler* _scheduler = nullptr;
    std::shared_ptr<Link> _link;
    std::vector<ReplaySample> _replaySamples;
    // The state stamp replayed before, and whether the enemy was travelling (portal, funnel) since.
    StampData::StateStamp _previousState{};
    bool _hasPreviousState = false;
    bool _travelled = false;
};
