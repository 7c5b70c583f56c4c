#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/action/Action.h"

namespace engine::ui {

// The keyframes of one layout file, shared by every timeline created from it (read-only once built).
struct TimelineData {
    enum class Property { Position, Scale, Rotation, Opacity, Visible, Frame, Color };
    enum class Ease {
        Linear,
        SineIn,
        SineOut,
        SineInOut,
        QuadIn,
        QuadOut,
        QuadInOut,
        CubicIn,
        CubicOut,
        CubicInOut,
        BackIn,
        BackOut,
        BackInOut,
        ElasticOut,
        BounceOut
    };
    struct Keyframe {
        int frame = 0;
        float values[3] = {0, 0, 0};  // x, y / sx, sy / degrees / opacity / r, g, b
        bool flag = false;            // visible
        std::string text;             // sprite frame name
        Ease ease = Ease::Linear;
    };
    struct Track {
        std::string target;  // node name, path of names with '/', or "" for the root
        Property property = Property::Position;
        std::vector<Keyframe> frames;  // ascending frame numbers
    };

    float fps = 60.0f;
    int duration = 0;                                       // last frame
    std::map<std::string, std::pair<int, int>> animations;  // name -> first and last frame
    std::vector<Track> tracks;

    // `t` in [0, 1] shaped by `ease`.
    static float applyEase(Ease ease, float t);
};

// Plays a layout file's keyframes on the node tree loaded from the same file: run it on the root
// (`node->runAction(timeline)`), then play a named animation or a frame range, once or looping. It never
// finishes by itself; stopping the node's actions ends it. The last-frame callback runs each time playback
// reaches the last frame of the range; frame-end callbacks run when their frame has been shown.
// Main thread only.
class ActionTimeline : public Action {
public:
    // A stopped timeline over `data`. Autoreleased.
    static ActionTimeline* create(std::shared_ptr<const TimelineData> data);
    ~ActionTimeline() override;

    Action* clone() const override;
    void startWithTarget(Node* target) override;
    void stop() override;
    void step(float dt) override;
    bool isDone() const override { return false; }

    // Plays the named animation from its first frame; an unknown name changes nothing (logged).
    void play(const std::string& name, bool loop);
    // Plays from `startFrame` to the timeline's end.
    void gotoFrameAndPlay(int startFrame, bool loop);
    // Plays `startFrame`..`endFrame`, beginning at `currentFrame`.
    void gotoFrameAndPlay(int startFrame, int endFrame, bool loop) {
        gotoFrameAndPlay(startFrame, endFrame, startFrame, loop);
    }
    void gotoFrameAndPlay(int startFrame, int endFrame, int currentFrame, bool loop);
    // Shows `frame` and stops there.
    void gotoFrameAndPause(int frame);
    void pause() { _playing = false; }
    void resume() { _playing = true; }
    bool isPlaying() const { return _playing; }
    bool isLooping() const { return _loop; }

    int getCurrentFrame() const { return static_cast<int>(_current); }
    int getStartFrame() const { return _start; }
    int getEndFrame() const { return _end; }
    // The timeline's last frame.
    int getDuration() const { return _data->duration; }
    void setTimeSpeed(float speed) { _speed = speed; }
    float getTimeSpeed() const { return _speed; }

    bool isAnimationInfoExists(const std::string& name) const { return _data->animations.count(name) != 0; }
    // First and last frame of the named animation; (0, 0) when unknown.
    std::pair<int, int> getAnimationInfo(const std::string& name) const;

    // Runs `callback` each time playback reaches the last frame of what is playing (replaces the previous).
    void setLastFrameCallFunc(std::function<void()> callback) { _lastFrameCallback = std::move(callback); }
    void clearLastFrameCallFunc() { _lastFrameCallback = nullptr; }
    // Runs `callback` after `frame` has been shown; `key` names it for removal.
    void addFrameEndCallFunc(int frame, const std::string& key, std::function<void()> callback);
    void removeFrameEndCallFunc(int frame, const std::string& key);
    void clearFrameEndCallFuncs() { _frameEndCallbacks.clear(); }

    // The shared keyframes.
    const TimelineData& getData() const { return *_data; }

private:
    explicit ActionTimeline(std::shared_ptr<const TimelineData> data);
    void resolveTargets();
    void releaseTargets();
    void apply(float frame);
    // Runs the frame-end callbacks of the frames after `from` up to `to`; false when the timeline was
    // stopped or restarted by one of them.
    bool runFrameEnds(int from, int to);

    std::shared_ptr<const TimelineData> _data;
    std::vector<Node*> _trackNodes;  // retained while running; null where the target is missing
    float _current = 0.0f;
    int _start = 0;
    int _end = 0;
    bool _playing = false;
    bool _loop = false;
    float _speed = 1.0f;
    unsigned _generation = 0;  // bumps on every (re)start, so callbacks can see a restart
    std::function<void()> _lastFrameCallback;
    std::map<int, std::map<std::string, std::function<void()>>> _frameEndCallbacks;
};

}  // namespace engine::ui
