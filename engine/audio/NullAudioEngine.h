#pragma once

#include <deque>
#include <map>
#include <set>
#include <string>

#include "engine/audio/AudioEngine.h"

namespace engine {

// An audio service that plays nothing but keeps every playback's state, so tests without a sound device can
// check what the game asked for. Any non-empty path plays; positions move only through `advance`; while
// paused (`pauseAll`), new playbacks start paused too. Every play is also kept in a record (`played`) that
// outlives the playback, so a test can check what was heard after it stopped. Main thread only.
class NullAudioEngine : public AudioEngine {
public:
    // What the service knows of one playback.
    struct Playback {
        std::string path;
        bool loop = false;
        float volume = 1.0f;
        float position = 0.0f;
        bool paused = false;
    };
    // One entry of the record of plays.
    struct Played {
        int id = kInvalidId;
        std::string path;
        bool loop = false;
        float volume = 0.0f;     // as asked for at the start, clamped to 0..1
        float resumedAt = 0.0f;  // the last position set through `setCurrentTime` while it played
    };
    // The record keeps this many of the latest plays.
    static constexpr size_t kPlayedKept = 4096;

    int play(const std::string& path, bool loop, float volume) override;
    void stop(int id) override;
    void setVolume(int id, float volume) override;
    float getCurrentTime(int id) override;
    bool setCurrentTime(int id, float seconds) override;
    bool preload(const std::string& path) override;
    void stopAll() override;
    void pauseAll() override;
    void resumeAll() override;
    void end() override;

    // Moves every playback that is not paused on by `seconds`.
    void advance(float seconds);
    // The playback with `id`, or null when it is not playing (borrowed; valid until the next call).
    const Playback* find(int id) const;
    // Ids of every current playback, ascending.
    std::set<int> playingIds() const;
    // Paths preloaded since the last `end`.
    const std::set<std::string>& preloaded() const { return _preloaded; }
    // The latest plays, oldest first (borrowed; valid until the next call). `end` keeps it.
    const std::deque<Played>& played() const { return _played; }
    // Empties the record of plays.
    void clearPlayed() { _played.clear(); }

private:
    std::map<int, Playback> _playbacks;
    std::set<std::string> _preloaded;
    std::deque<Played> _played;
    int _nextId = 0;
    bool _paused = false;
};

}  // namespace engine
