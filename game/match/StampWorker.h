#pragma once

#include <box2d/b2_math.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "protocol/StampData.h"

class b2Body;
class Enemy;
class GameLayer;
class Hero;
class PlayerObject;
namespace engine {
class String;
}  // namespace engine

// Records the hero's run and replays the opponent's run as the enemy during one match, on a worker thread
// of its own. It shares the physics world with the game thread under two locks, always taken in this
// order: the run lock (held by the worker for each pass) and the level world's lock (held by whoever
// touches the world). Every stamp it records or replays is timed on the match clock: the time of the physics steps the
// game thread has taken since start(), published after each step. The worker sleeps, holding no lock,
// until a step passes a due stamp or the next hero sample; the game thread then wakes it and waits for its
// pass, so a replay meets the world at the very step where the recording left it, however late frames or
// the worker run. Work only the game thread may do (ropes, stars, notifications) is left to it by the pass
// and run by it before the next step; it does nothing once the match it belongs to has stopped. Game
// thread unless a line says otherwise.
class StampWorker {
public:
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

    // A replay of a match already played: the hero's own run (as it was saved, mirrored for the other side;
    // it is brought back to the hero's side) drives the hero the way the opponent's run drives the enemy,
    // and nothing is recorded. An empty text ends that (the next stop() does too).
    void setOwnRun(const std::string& savedRun);
    bool isReplayingOwnRun() const { return _replayOwn; }
    // The own run being replayed (borrowed; read it while the worker is stopped).
    StampData* getOwnStamp() const { return _ownRun; }

    // Starts recording and replay at match time 0 (a thread already running is stopped first); stamps due
    // at time 0 are replayed before it returns.
    void start();
    // Whether a match is running. Any thread.
    bool isRun() const { return _running.load(); }
    // The match clock: seconds of physics steps since start(), whole milliseconds. Any thread.
    float getTimeLast() const;
    // The match clock in microseconds (each step's length rounded to a microsecond). Any thread.
    long long getClockMicros() const { return _clockMicros.load(); }

    // The world has just been stepped by `dt` seconds: the match clock moves on. Called by the level world
    // right after its step, before the racers react to it.
    void advanceClock(float dt);
    // When the last step passed a due stamp or the next hero sample, wakes the worker, waits until it has
    // replayed and sampled up to the clock, then runs what the pass left for the game thread. Called by the
    // level world after each step, holding neither lock (the worker needs the world lock for its pass).
    void followClock();
    // Runs on the worker thread before each pass, holding no lock (tests hold the worker back here to
    // play out a hostile schedule); empty for none. Set it while no match runs.
    void setPassHook(std::function<void()> hook);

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

    // The state stamps replayed since the last call, in order (the enemy's distance from its run).
    std::vector<ReplaySample> takeReplaySamples();

private:
    using Clock = std::chrono::steady_clock;

    void work();
    // Yields until `done()` or for `limit` (holding no lock), whichever comes first.
    template <typename Done>
    static void awhile(Done done, Clock::duration limit = std::chrono::microseconds(200));
    // One pass under the run lock at clock `clock` (microseconds): the hero's sample when due and every
    // stamp due; false when the world lock was taken (the pass is left for the next step).
    bool pass(long long clock);
    void sampleHero(float matchTime);
    void replay(float now);
    // Replays the due stamps of `run` on `racer`: the enemy's run (`own` false; its samples are kept), or the
    // hero's own run in a replay (`own` true: its stars are the hero's, its points the player's).
    void replayRun(StampData& run, PlayerObject* racer, bool own, float now);
    // The racer a track drives, and its count of rope work left to the game thread.
    PlayerObject* racer(bool own) const;
    std::atomic<int>& ropesQueued(bool own) { return own ? _ownRopesQueued : _ropesQueued; }
    // The clock (microseconds) of the next pass: the next hero sample or the first stamp not yet due.
    long long nextPassAt() const;
    // Match time in seconds, whole milliseconds, of a clock in microseconds.
    static float matchTime(long long clockMicros);
    // The first clock (microseconds) at which a stamp of run time `time` is due; "never" for a time that
    // is not a number or too large.
    static long long dueAt(float time);
    // Whether `stamp` follows on from the previous replayed state stamp without a jump.
    bool continuesRun(const StampData::StateStamp& stamp, const b2Body& body) const;
    // Leaves `task` for the game thread, which runs it when the pass is answered, before the world's next
    // step, and only while this match is still the current one.
    void post(std::function<void(StampWorker&)> task);
    // Stops the thread and invalidates queued tasks; returns with the run lock released.
    void halt(std::unique_lock<std::mutex>& runLock);

    std::mutex _runLock;
    // The worker waits on `_wake` for a request, the game thread on `_done` for its answer; both with the
    // run lock, which neither holds while it sleeps.
    std::condition_variable _wake;
    std::condition_variable _done;
    // Passes asked for by the game thread and answered by the worker (written under the run lock, also read
    // without it while looking for a change).
    std::atomic<unsigned long long> _requests{0};
    std::atomic<unsigned long long> _answered{0};
    Hero* _hero = nullptr;
    Enemy* _enemy = nullptr;
    GameLayer* _layer = nullptr;
    int _timeout = 100;
    std::atomic<bool> _running{false};
    // Rope shots and releases left to the game thread that have not run yet.
    std::atomic<int> _ropesQueued{0};
    StampData* _heroRun;
    StampData* _enemyRun;
    // The hero's own run in a replay, on the hero's side; replayed instead of recording while _replayOwn.
    StampData* _ownRun;
    bool _replayOwn = false;
    std::atomic<int> _ownRopesQueued{0};
    // The match clock and the clock of the next pass due, microseconds.
    std::atomic<long long> _clockMicros{0};
    std::atomic<long long> _nextPassMicros{0};
    // When the hero was last sampled (worker thread, or the game thread while the worker is stopped).
    long long _lastSampleMicros = 0;
    std::function<void()> _passHook;
    std::thread _thread;
    // Work for the game thread left by the pass being answered (under the run lock), and the match it
    // belongs to: stop() and a change of racers or level move the generation on.
    std::vector<std::function<void(StampWorker&)>> _tasks;
    std::atomic<unsigned long long> _generation{0};
    std::vector<ReplaySample> _replaySamples;
    // The state stamp replayed before, and whether the enemy was travelling (portal, funnel) since.
    StampData::StateStamp _previousState{};
    bool _hasPreviousState = false;
    bool _travelled = false;
};
