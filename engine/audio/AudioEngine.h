#pragma once

#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>

namespace engine {

// The audio service the game plays its music and sound effects through. A playback is addressed by an integer
// id; kInvalidId (-1) means "no playback", and every call with an id that is not playing (-1, finished or
// stopped) is a harmless no-op. Main thread only.
class AudioEngine {
public:
    static constexpr int kInvalidId = -1;

    virtual ~AudioEngine();

    // The process-wide service (borrowed). Until `setInstance` installs one, an in-memory backend that plays
    // nothing audible.
    static AudioEngine* getInstance();
    // Installs the process-wide service, shutting the previous one down; null restores the in-memory backend.
    static void setInstance(std::unique_ptr<AudioEngine> engine);

    // Starts `path` (looping or once) at `volume` (0..1); returns the playback id, or kInvalidId when the
    // file cannot be played.
    virtual int play(const std::string& path, bool loop, float volume) = 0;
    // Stops one playback; its id becomes invalid.
    virtual void stop(int id) = 0;
    // Sets a playback's volume (clamped to 0..1).
    virtual void setVolume(int id, float volume) = 0;
    // A playback's position in seconds; 0 for an id that is not playing.
    virtual float getCurrentTime(int id) = 0;
    // Moves a playback to `seconds` (a looping playback wraps around its length); false when the id is not
    // playing or the position lies outside a one-shot playback.
    virtual bool setCurrentTime(int id, float seconds) = 0;
    // Decodes `path` ahead of its first play; false when it cannot be read.
    virtual bool preload(const std::string& path) = 0;
    // Stops every playback.
    virtual void stopAll() = 0;
    // Pauses every playing playback (the application went to the background).
    virtual void pauseAll() = 0;
    // Resumes what `pauseAll` paused.
    virtual void resumeAll() = 0;
    // Stops everything and releases the device and decoded sounds; a later `play` or `preload` starts afresh.
    virtual void end() = 0;
};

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
