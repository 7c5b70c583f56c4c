/*
 * Plays shared keyframe tracks on a node tree. Starting on a target resolves each track to a node
 * once, and step then moves the current frame, lets apply write the interpolated values and runs
 * the callbacks that have come due. Callbacks may restart or stop the timeline, so each start or
 * pause at a frame bumps _generation, and step gives up its old work when the number has changed.
 * The keyframes are never modified here; position, range, speed and callbacks belong to each
 * timeline.
 */
#include "engine/ui/ActionTimeline.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/base/Math.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"

namespace engine::ui {

namespace {

float bounceOut(float t) {
    // Four parabolas that meet at 1. The first reaches 1 at t = 1/2.75, the second dips to 0.75
    // and returns to 1 at 2/2.75, and the last two dip to 0.9375 and 0.984375.
    if (t < 1.0f / 2.75f) return 7.5625f * t * t;
    if (t < 2.0f / 2.75f) {
        t -= 1.5f / 2.75f;
        return 7.5625f * t * t + 0.75f;
    }
    if (t < 2.5f / 2.75f) {
        t -= 2.25f / 2.75f;
        return 7.5625f * t * t + 0.9375f;
    }
    t -= 2.625f / 2.75f;
    return 7.5625f * t * t + 0.984375f;
}

// The first node named `name`: the direct children first, then below each child in order.
Node* findByName(Node* root, const std::string& name) {
    // Checking all direct children first lets a near match win over a deeper node under an earlier
    // sibling.
    for (Node* child : root->getChildren())
        if (child->getName() == name) return child;
    for (Node* child : root->getChildren())
        if (Node* found = findByName(child, name)) return found;
    return nullptr;
}

Node* resolve(Node* root, const std::string& target) {
    // An empty target is the root, and a plain name may match the root itself or any descendant. A
    // path such as "panel/icon" starts below the root, so the root's own name is not compared.
    if (target.empty()) return root;
    if (target.find('/') == std::string::npos)
        return root->getName() == target ? root : findByName(root, target);
    Node* node = root;
    size_t start = 0;
    while (node && start <= target.size()) {
        size_t slash = target.find('/', start);
        std::string part =
            target.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // Empty parts are skipped, so "a//b" equals "a/b". A missing part makes the node null and
        // ends the walk.
        if (!part.empty()) node = node->getChildByName(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return node;
}

uint8_t toByte(float v) {
    // Clamping comes first because eased values can leave the byte range. 127.6 becomes 128, and
    // 300 becomes 255.
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

float TimelineData::applyEase(Ease ease, float t) {
    // The input is clamped but the result is not: the back and elastic curves overshoot. BackIn at
    // 0.5 gives about -0.088.
    t = std::clamp(t, 0.0f, 1.0f);
    const float s = 1.70158f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::SineIn:
            return 1.0f - std::cos(t * kPi * 0.5f);
        case Ease::SineOut:
            return std::sin(t * kPi * 0.5f);
        case Ease::SineInOut:
            return -0.5f * (std::cos(kPi * t) - 1.0f);
        case Ease::QuadIn:
            return t * t;
        case Ease::QuadOut:
            return -t * (t - 2.0f);
        case Ease::QuadInOut:
            return t < 0.5f ? 2.0f * t * t : -2.0f * t * t + 4.0f * t - 1.0f;
        case Ease::CubicIn:
            return t * t * t;
        case Ease::CubicOut: {
            float u = t - 1.0f;
            return u * u * u + 1.0f;
        }
        case Ease::CubicInOut: {
            if (t < 0.5f) return 4.0f * t * t * t;
            float u = 2.0f * t - 2.0f;
            return 0.5f * u * u * u + 1.0f;
        }
        case Ease::BackIn:
            return t * t * ((s + 1.0f) * t - s);
        case Ease::BackOut: {
            float u = t - 1.0f;
            return u * u * ((s + 1.0f) * u + s) + 1.0f;
        }
        case Ease::BackInOut: {
            const float s2 = s * 1.525f;
            float u = t * 2.0f;
            if (u < 1.0f) return 0.5f * u * u * ((s2 + 1.0f) * u - s2);
            u -= 2.0f;
            return 0.5f * (u * u * ((s2 + 1.0f) * u + s2) + 2.0f);
        }
        case Ease::ElasticOut: {
            // The exact end matters: at t = 1 the formula below gives about 1.0005, which would
            // leave the value slightly off its keyframe.
            if (t == 0.0f || t == 1.0f) return t;
            const float period = 0.3f;
            return std::pow(2.0f, -10.0f * t) * std::sin((t - period / 4.0f) * 2.0f * kPi / period) + 1.0f;
        }
        case Ease::BounceOut:
            return bounceOut(t);
    }
    return t;
}

ActionTimeline::ActionTimeline(std::shared_ptr<const TimelineData> data) : _data(std::move(data)) {
    // The range starts as the whole timeline, so resume() works without an earlier play call.
    _end = _data->duration;
}

ActionTimeline::~ActionTimeline() {
    releaseTargets();
}

ActionTimeline* ActionTimeline::create(std::shared_ptr<const TimelineData> data) {
    // Empty data replaces null, so the other methods can use _data unchecked.
    if (!data) data = std::make_shared<TimelineData>();
    auto* timeline = new ActionTimeline(std::move(data));
    timeline->autorelease();
    return timeline;
}

Action* ActionTimeline::clone() const {
    // Only the keyframes are shared. The copy starts stopped, with default speed and without
    // callbacks.
    return create(_data);
}

void ActionTimeline::startWithTarget(Node* target) {
    // Nodes from an earlier run are released first. The base call must precede resolveTargets,
    // which reads getTarget().
    releaseTargets();
    Action::startWithTarget(target);
    resolveTargets();
    // Playback may have been requested before there was a target; its current frame is shown now.
    if (_playing) apply(_current);
}

void ActionTimeline::stop() {
    // _playing and _current keep their values, so a timeline run again continues where it was.
    releaseTargets();
    Action::stop();
}

void ActionTimeline::resolveTargets() {
    Node* root = getTarget();
    if (!root) return;
    _trackNodes.reserve(_data->tracks.size());
    for (const auto& track : _data->tracks) {
        Node* node = resolve(root, track.target);
        if (node) node->retain();
        // Null is stored too, because apply pairs nodes and tracks by index. Nodes added or
        // renamed later are not found until the next start.
        _trackNodes.push_back(node);
    }
}

void ActionTimeline::releaseTargets() {
    for (Node* node : _trackNodes)
        if (node) node->release();
    _trackNodes.clear();
}

std::pair<int, int> ActionTimeline::getAnimationInfo(const std::string& name) const {
    auto found = _data->animations.find(name);
    return found == _data->animations.end() ? std::make_pair(0, 0) : found->second;
}

void ActionTimeline::addFrameEndCallFunc(int frame, const std::string& key, std::function<void()> callback) {
    // Adding the same key again for the same frame replaces its callback.
    _frameEndCallbacks[frame][key] = std::move(callback);
}

void ActionTimeline::removeFrameEndCallFunc(int frame, const std::string& key) {
    auto found = _frameEndCallbacks.find(frame);
    if (found == _frameEndCallbacks.end()) return;
    found->second.erase(key);
    if (found->second.empty()) _frameEndCallbacks.erase(found);
}

void ActionTimeline::play(const std::string& name, bool loop) {
    auto found = _data->animations.find(name);
    if (found == _data->animations.end()) {
        log("timeline: no animation named %s", name.c_str());
        return;
    }
    gotoFrameAndPlay(found->second.first, found->second.second, found->second.first, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startFrame, bool loop) {
    gotoFrameAndPlay(startFrame, _data->duration, startFrame, loop);
}

void ActionTimeline::gotoFrameAndPlay(int startFrame, int endFrame, int currentFrame, bool loop) {
    // Each bound relies on the one before: start 10 with end 5 becomes the range 10..10, and the
    // current frame is then clamped into it.
    _start = std::max(0, startFrame);
    _end = std::max(_start, endFrame);
    _current = static_cast<float>(std::clamp(currentFrame, _start, _end));
    _loop = loop;
    _playing = true;
    ++_generation;
    if (getTarget()) apply(_current);
}

void ActionTimeline::gotoFrameAndPause(int frame) {
    _current = static_cast<float>(std::max(0, frame));
    // The range is left unchanged, so resume() plays on towards the same end.
    _playing = false;
    ++_generation;
    if (getTarget()) apply(_current);
}

bool ActionTimeline::runFrameEnds(int from, int to) {
    if (_frameEndCallbacks.empty() || to <= from) return true;
    unsigned generation = _generation;
    // The callbacks are copied before any runs, since one may add or remove entries in the map.
    // One removed during this pass still runs from the copy.
    std::vector<std::function<void()>> due;
    // `from` is excluded and `to` included: moving from 3 to 6 runs frames 4, 5 and 6.
    for (auto it = _frameEndCallbacks.upper_bound(from); it != _frameEndCallbacks.end() && it->first <= to;
         ++it)
        for (auto& entry : it->second) due.push_back(entry.second);
    for (auto& callback : due) {
        callback();
        if (generation != _generation || !getTarget()) return false;
    }
    return true;
}

void ActionTimeline::step(float dt) {
    // Written as a negated comparison so that a NaN dt is rejected as well.
    if (!_playing || !getTarget() || !(dt > 0.0f)) return;
    // A callback may drop the last outside reference, so the timeline holds itself until the
    // matching release at the end. Exits from the loop must use break, not return.
    retain();
    unsigned generation = _generation;
    float shown = _current;
    // At 60 fps and speed 1, a dt of 0.05 advances 3 frames. A negative speed counts as zero, so
    // playback does not run backwards.
    _current += dt * _data->fps * std::max(0.0f, _speed);
    if (!std::isfinite(_current)) _current = static_cast<float>(_end);
    while (true) {
        if (_current < static_cast<float>(_end)) {
            apply(_current);
            runFrameEnds(static_cast<int>(shown), static_cast<int>(_current));
            break;
        }
        // The end frame is shown before its callbacks run, even when the step jumped past it.
        apply(static_cast<float>(_end));
        if (!runFrameEnds(static_cast<int>(shown), _end)) break;
        if (_lastFrameCallback) {
            // Called through a copy, because the callback may replace or clear _lastFrameCallback
            // while it is running.
            std::function<void()> callback = _lastFrameCallback;
            callback();
            if (generation != _generation || !getTarget()) break;
        }
        // A range of one frame has no span to wrap, and fmod by zero would give NaN. When looping
        // it stays playing and reaches its end again on the next step.
        if (!_loop || _end == _start) {
            _current = static_cast<float>(_end);
            _playing = _loop;
            break;
        }
        // Wrap around: the overshoot carries into the next round (a long frame cannot loop forever here).
        float span = static_cast<float>(_end - _start);
        // In the range 10..20, a current frame of 47 overshoots by 27, and the remainder 7 gives
        // frame 17. The skipped rounds do not run callbacks again.
        _current = _start + std::fmod(_current - _end, span);
        // Rounding could land exactly on the end, which would run the end callbacks again; going
        // back to the start prevents that.
        if (!(_current < static_cast<float>(_end))) _current = static_cast<float>(_start);
        // One before the start, because runFrameEnds excludes its lower bound and the new round
        // must include the start frame.
        shown = _start - 1.0f;
    }
    release();
}

void ActionTimeline::apply(float frame) {
    for (size_t i = 0; i < _data->tracks.size() && i < _trackNodes.size(); ++i) {
        Node* node = _trackNodes[i];
        const TimelineData::Track& track = _data->tracks[i];
        // Before its first keyframe a track leaves the node as it is.
        if (!node || track.frames.empty() || frame < track.frames.front().frame) continue;
        // Finds the first keyframe after `frame`, so `a` is the last one at or before it. As
        // b.frame > frame >= a.frame, the division below cannot be by zero, even with duplicate
        // frame numbers.
        auto next = std::upper_bound(track.frames.begin(), track.frames.end(), frame,
                                     [](float f, const TimelineData::Keyframe& k) { return f < k.frame; });
        const TimelineData::Keyframe& a = *(next - 1);
        float v[3] = {a.values[0], a.values[1], a.values[2]};
        // Past the last keyframe its values hold. Between value 0 at frame 10 and 100 at frame 20,
        // frame 15 gives 50 with Linear and 25 with QuadIn.
        if (next != track.frames.end()) {
            const TimelineData::Keyframe& b = *next;
            float t =
                TimelineData::applyEase(a.ease, (frame - a.frame) / static_cast<float>(b.frame - a.frame));
            for (int k = 0; k < 3; ++k) v[k] = a.values[k] + (b.values[k] - a.values[k]) * t;
        }
        switch (track.property) {
            case TimelineData::Property::Position:
                node->setPosition(v[0], v[1]);
                break;
            case TimelineData::Property::Scale:
                node->setScale(v[0], v[1]);
                break;
            case TimelineData::Property::Rotation:
                node->setRotation(v[0]);
                break;
            case TimelineData::Property::Opacity:
                node->setOpacity(toByte(v[0]));
                break;
            case TimelineData::Property::Color:
                node->setColor(Color3B(toByte(v[0]), toByte(v[1]), toByte(v[2])));
                break;
            case TimelineData::Property::Visible:
                // Visibility and sprite frames are not blended; they switch when their keyframe is
                // reached.
                node->setVisible(a.flag);
                break;
            case TimelineData::Property::Frame:
                // A node that is neither a Sprite nor an ImageView is left unchanged.
                if (auto* sprite = dynamic_cast<Sprite*>(node))
                    sprite->setSpriteFrame(a.text);
                else if (auto* image = dynamic_cast<ImageView*>(node))
                    image->loadTexture(a.text);
                break;
        }
    }
}

}  // namespace engine::ui
