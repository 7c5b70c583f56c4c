/*
 * Holds the process-wide audio service in one slot and implements the in-memory backend that fills
 * it on demand. Playing adds an entry to a map of live playbacks, which the other calls look up by
 * id, and a copy to a capped history. Stopping erases only the live entry, so the history still
 * shows what was played.
 */
#include "engine/audio/AudioEngine.h"

#include <algorithm>

namespace engine {

namespace {
std::unique_ptr<AudioEngine>& instanceSlot() {
    static std::unique_ptr<AudioEngine> instance;
    return instance;
}
}  // namespace

AudioEngine::~AudioEngine() = default;

AudioEngine* AudioEngine::getInstance() {
    auto& slot = instanceSlot();
    if (!slot) slot = std::make_unique<NullAudioEngine>();
    return slot.get();
}

void AudioEngine::setInstance(std::unique_ptr<AudioEngine> engine) {
    auto& slot = instanceSlot();
    // The old engine is ended while it still exists; after a null install the slot stays empty
    // until getInstance fills it.
    if (slot) slot->end();
    slot = std::move(engine);
}

int NullAudioEngine::play(const std::string& path, bool loop, float volume) {
    if (path.empty()) return kInvalidId;
    Playback playback;
    playback.path = path;
    playback.loop = loop;
    playback.volume = std::clamp(volume, 0.0f, 1.0f);
    playback.paused = _paused;
    int id = _nextId++;
    _playbacks.emplace(id, playback);
    Played entry;
    entry.id = id;
    entry.path = path;
    entry.loop = loop;
    entry.volume = playback.volume;
    _played.push_back(entry);
    // One entry is added per play, so dropping one keeps the cap: the 4097th play pushes out the
    // first.
    if (_played.size() > kPlayedKept) _played.pop_front();
    return id;
}

void NullAudioEngine::stop(int id) {
    _playbacks.erase(id);
}

void NullAudioEngine::setVolume(int id, float volume) {
    auto it = _playbacks.find(id);
    if (it != _playbacks.end()) it->second.volume = std::clamp(volume, 0.0f, 1.0f);
}

float NullAudioEngine::getCurrentTime(int id) {
    auto it = _playbacks.find(id);
    return it == _playbacks.end() ? 0.0f : it->second.position;
}

bool NullAudioEngine::setCurrentTime(int id, float seconds) {
    auto it = _playbacks.find(id);
    if (it == _playbacks.end() || seconds < 0.0f) return false;
    it->second.position = seconds;
    // Searches from the newest entry; if the cap has already dropped this play, only the live
    // position changes.
    for (auto entry = _played.rbegin(); entry != _played.rend(); ++entry) {
        if (entry->id != id) continue;
        entry->resumedAt = seconds;
        break;
    }
    return true;
}

bool NullAudioEngine::preload(const std::string& path) {
    if (path.empty()) return false;
    _preloaded.insert(path);
    return true;
}

void NullAudioEngine::stopAll() {
    _playbacks.clear();
}

void NullAudioEngine::pauseAll() {
    _paused = true;
    for (auto& [id, playback] : _playbacks) playback.paused = true;
}

void NullAudioEngine::resumeAll() {
    _paused = false;
    for (auto& [id, playback] : _playbacks) playback.paused = false;
}

// The id counter carries on, so an id from before never names a later playback.
void NullAudioEngine::end() {
    _playbacks.clear();
    _preloaded.clear();
}

// No sound length is known, so a one-shot at 3 seconds advanced by 100 reads 103 and stays live
// until stopped.
void NullAudioEngine::advance(float seconds) {
    for (auto& [id, playback] : _playbacks)
        if (!playback.paused) playback.position += seconds;
}

const NullAudioEngine::Playback* NullAudioEngine::find(int id) const {
    auto it = _playbacks.find(id);
    return it == _playbacks.end() ? nullptr : &it->second;
}

// Paused playbacks are included.
std::set<int> NullAudioEngine::playingIds() const {
    std::set<int> ids;
    for (const auto& [id, playback] : _playbacks) ids.insert(id);
    return ids;
}

}  // namespace engine
