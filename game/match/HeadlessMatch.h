#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "game/level/Autopilot.h"
#include "game/match/MatchSession.h"

class GameLayer;
namespace engine {
class Node;
struct Size;
}  // namespace engine

// One match of the level world without the screens, for tools, benchmarks and tests: the level in the level
// layout's "gameLayer" node (or a bare node as large as the level), the hero's events turned into stamps of
// its run by a match session as the level screen's is, the opponent's run replayed by its stamp worker, and
// optionally the autopilot at the controls. The caller drives the frames, with frame() or, when the
// director's frames run elsewhere (a window), with steer() before and collect() after each. Main thread
// only; one at a time (it uses the director).
class HeadlessMatch : private MatchSession::Observer {
public:
    struct Options {
        int level = 0;
        // The package directory (levels, atlases, layouts); "" keeps the file search paths as they are.
        std::string packageDir;
        bool autopilot = true;
        // The autopilot's limits (none: the full autopilot; Autopilot::human(): the player model).
        Autopilot::Limits limits;
        // The opponent's run as JSON text; empty for an enemy that stays still.
        std::string opponent;
        bool magnet = false, funnel = false, catapult = false;
        // Shows the level layout around the level (its background and particles) when there is one.
        bool useLayout = true;
        // Whether anyone sees the match (a window, a benchmark of the drawn frame). Without it, nothing
        // only drawing needs is done (sprites following bodies, drawn ropes, the visit of the scene); the
        // physics, the racers' rules, the stamps and the scores stay those of a shown match.
        bool drawn = true;
    };
    // Something that happened, at match time (seconds of frames run).
    struct Event {
        float time;
        std::string what;
    };

    HeadlessMatch();
    ~HeadlessMatch();
    HeadlessMatch(const HeadlessMatch&) = delete;
    HeadlessMatch& operator=(const HeadlessMatch&) = delete;

    // Builds the scene, the level world and the wiring; false with a reason when the level does not load.
    bool load(const Options& options, std::string* error);
    // Starts the match: the worker records and replays, the first star is offered.
    void start();
    // One frame of `dt`: steer(), the director's frame, collect(). The stamp worker follows the match clock
    // of the world's steps, so frames may come at any pace.
    void frame(float dt);
    // The autopilot's input for the coming frame of `dt`.
    void steer(float dt);
    // Counts a frame of `dt` that has run and takes the worker's replay samples.
    void collect(float dt);
    // Waits until frame `k` (from 0) is due at 60 frames per second of wall time since start(), as a
    // window paces its frames (the match itself does not depend on it).
    void waitForFrame(long k) const;
    // Ends the match: the hero's run, mirrored, as JSON text; the worker is stopped.
    std::string finish();

    // Seconds of frames run since start().
    float getTime() const { return _time; }
    int getScores() const { return _scores; }
    int getEnemyScores() const { return _enemyScores; }
    int getRopes() const { return _ropes; }
    int getPushes() const { return _pushes; }
    int getStars() const { return _stars; }
    int getResets() const { return _resets; }
    // Rope releases, and those after which the hero's free flight passes within reach of another anchor
    // for at least kCatchWindow seconds: how forgiving the level is of a late or early catch.
    int getReleases() const { return _releases; }
    int getCatchableReleases() const { return _catchable; }
    static constexpr float kCatchWindow = 0.25f;
    // Events since the last call.
    std::vector<Event> takeEvents();
    // Distances (metres) between the enemy and its run at every state stamp replayed so far; and only at
    // those where the two can be compared (see StampWorker::ReplaySample).
    const std::vector<float>& getReplayErrors() const { return _replayErrors; }
    const std::vector<float>& getComparableReplayErrors() const { return _comparableErrors; }

    // What the autopilot is doing ("" without it).
    std::string getAutopilotStatus() const;

    // Borrowed; null before load().
    GameLayer* getLayer() const { return _layer; }
    // The match session (its input state, its worker).
    MatchSession& getSession() { return _session; }
    engine::Node* getParent() const { return _parent; }

private:
    class Wiring;

    void ropeShot(const b2Vec2& anchor) override;
    void ropeReleased() override;
    void pushed(const b2Vec2& force) override;
    void starOffered(const std::string& id) override;
    void starGrabbed(const std::string& id) override;
    void heroReset() override;
    void note(const std::string& what);
    // Counts a release and whether its flight leaves time to catch another rope.
    void measureCatchWindow();
    void collectReplaySamples();
    // The node to put the level into: the level layout's "gameLayer", or a bare node of `size`.
    engine::Node* makeParent(int level, const engine::Size& size, bool useLayout);

    MatchSession _session;
    std::chrono::steady_clock::time_point _startTime;
    engine::Node* _root = nullptr;  // what was added to the running scene (retained)
    engine::Node* _parent = nullptr;
    GameLayer* _layer = nullptr;
    Wiring* _wiring = nullptr;
    std::unique_ptr<Autopilot> _autopilot;
    float _time = 0.0f;
    int _scores = 0, _enemyScores = 0, _ropes = 0, _pushes = 0, _stars = 0, _resets = 0;
    int _releases = 0, _catchable = 0;
    std::vector<Event> _events;
    std::vector<float> _replayErrors;
    std::vector<float> _comparableErrors;
};
