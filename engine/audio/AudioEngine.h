#pragma once

#include <memory>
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

}  // namespace engine
