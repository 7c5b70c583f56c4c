#pragma once

#include <functional>
#include <future>
#include <map>
#include <string>

#include "engine/audio/AudioEngine.h"
#include "engine/audio/OggVorbis.h"

struct ALCdevice_struct;
struct ALCcontext_struct;

namespace engine {

// The audio service on OpenAL Soft: Ogg Vorbis files decoded whole into buffers (cached by path), one source
// per playback, played without 3D positioning. `preload` reads the file, refuses one that is not Ogg, and
// decodes it on a worker thread, so the launch does not wait for long tracks; the first play of a sound still
// being decoded waits for it, and one damaged further in fails then.
// The device opens at the first play or preload and closes in `end`. While paused (`pauseAll`), new
// playbacks start paused too. Main thread only (the decoding threads touch nothing but their own bytes).
class OpenALAudioEngine : public AudioEngine {
public:
    // Reads the whole file `path` into `bytes`; false when it cannot.
    using FileReader = std::function<bool(const std::string& path, std::string& bytes)>;

    // `reader` finds and reads sound files; by default the path is read as it stands from the file system.
    explicit OpenALAudioEngine(FileReader reader = {});
    ~OpenALAudioEngine() override;
    OpenALAudioEngine(const OpenALAudioEngine&) = delete;
    OpenALAudioEngine& operator=(const OpenALAudioEngine&) = delete;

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

    // A sound decoded off the main thread.
    struct Decoded {
        DecodedSound sound;
        std::string error;  // empty when the decode succeeded
    };

    // True while a device is open (after a successful play or preload).
    bool hasDevice() const { return _device != nullptr; }

private:
    struct Sound {
        unsigned buffer = 0;
        float duration = 0.0f;
    };
    struct Playback {
        unsigned source = 0;
        bool loop = false;
        float duration = 0.0f;
        bool pausedByPauseAll = false;
    };

    bool openDevice();
    const Sound* loadSound(const std::string& path);
    // Turns decoded samples into a cached buffer; null (logged) when the decode failed or the device refuses.
    const Sound* addSound(const std::string& path, const Decoded& decoded);
    // Forgets one-shot playbacks that have finished, so their ids read as "not playing".
    void collectFinished();
    Playback* findPlayback(int id);
    void releasePlayback(Playback& playback);

    FileReader _reader;
    ALCdevice_struct* _device = nullptr;
    ALCcontext_struct* _context = nullptr;
    bool _deviceFailed = false;  // reported once; retried after `end`
    bool _paused = false;        // between pauseAll and resumeAll
    std::map<std::string, Sound> _sounds;
    std::map<std::string, std::future<Decoded>> _decoding;  // preloads still on their worker thread
    std::map<int, Playback> _playbacks;
    int _nextId = 0;
};

}  // namespace engine
