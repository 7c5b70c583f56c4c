/*
 * Holds the process-wide audio service in a function-local static slot, which getInstance fills
 * with the in-memory backend whenever it finds it empty.
 */
#include "engine/audio/AudioEngine.h"

#include "engine/audio/NullAudioEngine.h"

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
    // The old service shuts down before it is replaced. Passing null leaves the slot empty until
    // the next getInstance.
    if (slot) slot->end();
    slot = std::move(engine);
}

}  // namespace engine
