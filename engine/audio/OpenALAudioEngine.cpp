/*
 * Plays Ogg Vorbis sounds through OpenAL, sharing one buffer between all playbacks of a path.
 * `play` gets its buffer from `loadSound`, which looks in the cache, then among the decodes begun
 * by `preload`, and last reads and decodes the file itself; `addSound` turns the samples into a
 * buffer. Finished sources are found by polling, so calls that look up an id through
 * `findPlayback` drop the stopped ones first. Sources are released before the buffers they use,
 * and both before the context and device, which fixes the order of steps in `end`.
 */
#include "engine/audio/OpenALAudioEngine.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <vector>

#include "engine/audio/OggVorbis.h"
#include "engine/base/Log.h"

namespace engine {

namespace {
// Decodes a whole file; any thread.
OpenALAudioEngine::Decoded decode(const std::string& bytes) {
    OpenALAudioEngine::Decoded decoded;
    // `addSound` tells a failed decode only by its error text, so a failure must not leave that
    // text empty.
    if (!decodeOggVorbis(bytes, decoded.sound, decoded.error) && decoded.error.empty())
        decoded.error = "cannot be decoded";
    return decoded;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}
}  // namespace

OpenALAudioEngine::OpenALAudioEngine(FileReader reader) : _reader(std::move(reader)) {
    // Calling an empty `std::function` throws, so the plain file reader takes its place.
    if (!_reader) _reader = readWholeFile;
}

OpenALAudioEngine::~OpenALAudioEngine() {
    end();
}

// Remembers a failure, so later plays neither try the device again nor repeat the log line until
// `end` clears the flag.
bool OpenALAudioEngine::openDevice() {
    if (_device) return true;
    if (_deviceFailed) return false;
    _device = alcOpenDevice(nullptr);
    if (_device) {
        _context = alcCreateContext(_device, nullptr);
        if (_context && alcMakeContextCurrent(_context)) return true;
        // A device without a current context is closed again, so a non-null `_device` means that
        // OpenAL calls can be made.
        if (_context) alcDestroyContext(_context);
        _context = nullptr;
        alcCloseDevice(_device);
        _device = nullptr;
    }
    _deviceFailed = true;
    log("audio: no sound device could be opened; playing nothing");
    return false;
}

const OpenALAudioEngine::Sound* OpenALAudioEngine::loadSound(const std::string& path) {
    auto cached = _sounds.find(path);
    if (cached != _sounds.end()) return &cached->second;
    // Comes before any reading or decoding, since samples are of no use without a device to hold
    // the buffer.
    if (!openDevice()) return nullptr;

    auto decoding = _decoding.find(path);
    if (decoding != _decoding.end()) {
        // `get` blocks until the worker is done and can be called only once, so the entry is
        // erased right after. If the decode failed, the next play starts over by reading the file.
        Decoded decoded = decoding->second.get();
        _decoding.erase(decoding);
        return addSound(path, decoded);
    }
    std::string bytes;
    if (!_reader(path, bytes)) {
        log("audio: cannot read %s", path.c_str());
        return nullptr;
    }
    return addSound(path, decode(bytes));
}

const OpenALAudioEngine::Sound* OpenALAudioEngine::addSound(const std::string& path, const Decoded& decoded) {
    if (!decoded.error.empty()) {
        log("audio: %s: %s", path.c_str(), decoded.error.c_str());
        return nullptr;
    }
    Sound sound;
    // Clears an error left by earlier calls, so the check below speaks only for this buffer.
    alGetError();
    alGenBuffers(1, &sound.buffer);
    // The decoder accepts one or two channels only, so anything but mono is stereo here. The size
    // is given in bytes, not samples.
    alBufferData(sound.buffer, decoded.sound.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16,
                 decoded.sound.samples.data(),
                 static_cast<ALsizei>(decoded.sound.samples.size() * sizeof(int16_t)),
                 decoded.sound.sampleRate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &sound.buffer);
        log("audio: %s: the device refused the sound", path.c_str());
        return nullptr;
    }
    sound.duration = decoded.sound.duration();
    // Map entries do not move when others are added, so the pointer stays good until `end` clears
    // the cache.
    return &_sounds.emplace(path, sound).first->second;
}

void OpenALAudioEngine::collectFinished() {
    for (auto it = _playbacks.begin(); it != _playbacks.end();) {
        // A paused source is not stopped and a looping one does not run out, so both keep their
        // ids. Starting from AL_STOPPED means a query that writes nothing counts as finished.
        ALint state = AL_STOPPED;
        alGetSourcei(it->second.source, AL_SOURCE_STATE, &state);
        if (state == AL_STOPPED) {
            releasePlayback(it->second);
            it = _playbacks.erase(it);
        } else {
            ++it;
        }
    }
}

OpenALAudioEngine::Playback* OpenALAudioEngine::findPlayback(int id) {
    // Without a device there is no context in which `collectFinished` could query sources.
    if (id == kInvalidId || !_device) return nullptr;
    collectFinished();
    auto it = _playbacks.find(id);
    return it == _playbacks.end() ? nullptr : &it->second;
}

// Frees the source but leaves the map entry to the caller. The buffer is detached because OpenAL
// refuses to delete one that is still attached to a source.
void OpenALAudioEngine::releasePlayback(Playback& playback) {
    alSourceStop(playback.source);
    alSourcei(playback.source, AL_BUFFER, 0);
    alDeleteSources(1, &playback.source);
}

int OpenALAudioEngine::play(const std::string& path, bool loop, float volume) {
    const Sound* sound = loadSound(path);
    if (!sound) return kInvalidId;
    // Gives the sources of finished playbacks back before asking for a new one, as their number is
    // limited.
    collectFinished();

    Playback playback;
    playback.loop = loop;
    playback.duration = sound->duration;
    alGetError();
    alGenSources(1, &playback.source);
    if (alGetError() != AL_NO_ERROR) {
        log("audio: no free voice for %s", path.c_str());
        return kInvalidId;
    }
    alSourcei(playback.source, AL_BUFFER, static_cast<ALint>(sound->buffer));
    alSourcei(playback.source, AL_LOOPING, loop ? AL_TRUE : AL_FALSE);
    // A position of zero relative to the listener puts the sound at the listener, so mono sounds
    // are not panned or weakened by distance.
    alSourcei(playback.source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(playback.source, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSourcef(playback.source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
    if (_paused) {
        // Started and paused at once, so its position can be set and it plays on `resumeAll`.
        alSourcePlay(playback.source);
        alSourcePause(playback.source);
        // `resumeAll` starts only sources that carry this mark.
        playback.pausedByPauseAll = true;
    } else {
        alSourcePlay(playback.source);
    }
    int id = _nextId++;
    if (_nextId < 0) _nextId = 0;
    _playbacks.emplace(id, playback);
    return id;
}

void OpenALAudioEngine::stop(int id) {
    // Looks in the map directly: a playback that has finished but is not collected yet is released
    // in the same way.
    auto it = _playbacks.find(id);
    if (it == _playbacks.end()) return;
    releasePlayback(it->second);
    _playbacks.erase(it);
}

void OpenALAudioEngine::setVolume(int id, float volume) {
    if (Playback* playback = findPlayback(id))
        alSourcef(playback->source, AL_GAIN, std::clamp(volume, 0.0f, 1.0f));
}

float OpenALAudioEngine::getCurrentTime(int id) {
    Playback* playback = findPlayback(id);
    // An id that is not playing reads as 0, the same as a playback at its very start.
    if (!playback) return 0.0f;
    ALfloat seconds = 0.0f;
    alGetSourcef(playback->source, AL_SEC_OFFSET, &seconds);
    return seconds;
}

bool OpenALAudioEngine::setCurrentTime(int id, float seconds) {
    Playback* playback = findPlayback(id);
    if (!playback || !std::isfinite(seconds) || seconds < 0.0f) return false;
    // With a duration of 10, a request for 23 lands at 3 when looping and is refused when not. The
    // duration check keeps `fmod` from dividing by zero.
    if (seconds >= playback->duration) {
        if (!playback->loop || playback->duration <= 0.0f) return false;
        seconds = std::fmod(seconds, playback->duration);
    }
    alGetError();
    alSourcef(playback->source, AL_SEC_OFFSET, seconds);
    return alGetError() == AL_NO_ERROR;
}

bool OpenALAudioEngine::preload(const std::string& path) {
    // True means cached or being decoded; a decode that fails later is logged by the first play.
    if (_sounds.count(path) || _decoding.count(path)) return true;
    if (!openDevice()) return false;
    std::string bytes;
    if (!_reader(path, bytes)) {
        log("audio: cannot read %s", path.c_str());
        return false;
    }
    // Looks at the first four bytes only, so the answer does not wait for the decode. An empty or
    // shorter file differs too and is refused.
    if (bytes.compare(0, 4, "OggS") != 0) {
        log("audio: %s: not an Ogg Vorbis file", path.c_str());
        return false;
    }
    _decoding.emplace(path,
                      std::async(std::launch::async, [bytes = std::move(bytes)] { return decode(bytes); }));
    return true;
}

void OpenALAudioEngine::stopAll() {
    for (auto& [id, playback] : _playbacks) releasePlayback(playback);
    _playbacks.clear();
}

void OpenALAudioEngine::pauseAll() {
    // Set even without a device, so that a playback started later begins paused.
    _paused = true;
    if (!_device) return;
    collectFinished();
    for (auto& [id, playback] : _playbacks) {
        ALint state = AL_STOPPED;
        alGetSourcei(playback.source, AL_SOURCE_STATE, &state);
        // A second `pauseAll` finds the sources already paused and leaves their marks as they are.
        if (state != AL_PLAYING) continue;
        alSourcePause(playback.source);
        playback.pausedByPauseAll = true;
    }
}

void OpenALAudioEngine::resumeAll() {
    _paused = false;
    // Needs no device check, because without a device there are no playbacks.
    for (auto& [id, playback] : _playbacks) {
        if (!playback.pausedByPauseAll) continue;
        alSourcePlay(playback.source);
        playback.pausedByPauseAll = false;
    }
}

// May be called repeatedly, and the next play or preload opens the device again. The paused state
// and the id counter carry over.
void OpenALAudioEngine::end() {
    stopAll();
    _decoding.clear();  // waits for decodes still running
    for (auto& [path, sound] : _sounds) alDeleteBuffers(1, &sound.buffer);
    _sounds.clear();
    if (_context) {
        // A context must stop being current before it is destroyed.
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(_context);
        _context = nullptr;
    }
    if (_device) {
        alcCloseDevice(_device);
        _device = nullptr;
    }
    _deviceFailed = false;
}

}  // namespace engine
