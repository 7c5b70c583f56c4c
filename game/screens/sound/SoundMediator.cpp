/*
 * Turns notifications and direct calls into music and effect playback. Music requests end in the
 * cross-fade, which sets directions in the track table and starts a silent playback if needed; the
 * per-frame step then moves the volumes and stops tracks that have faded out. Effects go straight
 * to the audio service and leave no state here. Muting the music changes what is sent to the
 * service, not the table, so the table keeps the volumes to return to.
 */
#include "game/screens/sound/SoundMediator.h"

#include <algorithm>
#include <random>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/LevelNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/ScreenNotes.h"

namespace {

// The fade step runs before ordinary per-frame updates.
constexpr int kUpdatePriority = 1;

const char* const kEffects[] = {"big_circle", "get_coin",   "grab",          "teleport",
                                "ui_click",   "ui_ratings", "ui_ratings_rev"};

engine::AudioEngine* audio() {
    return engine::AudioEngine::getInstance();
}

SettingsProxy* settingsProxy() {
    return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
}

}  // namespace

SoundMediator::SoundMediator() : Mediator(NAME()) {}

void SoundMediator::onRegister() {
    SettingsProxy* proxy = settingsProxy();
    const Settings* settings = proxy ? proxy->getSettings() : nullptr;
    // Without a settings record both flags end up false, so the game starts audible.
    setMuteMusic(settings && settings->isMuteMusic());
    setMuteSound(settings && settings->isMuteSound());

    for (const char* name : {"melody_0", "melody_1"}) {
        SoundData track;
        track.path = std::string("sounds/") + name + kExtension;
        audio()->preload(track.path);
        _music[name] = track;
    }

    _gamePlaylist = {"melody_0"};
    std::shuffle(_gamePlaylist.begin(), _gamePlaylist.end(), std::mt19937(std::random_device()()));
    _playlistPosition = 0;

    for (const char* effect : kEffects) audio()->preload(std::string(effect) + kExtension);

    engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, kUpdatePriority,
                                                                    [this](float dt) { update(dt); });
}

void SoundMediator::onRemove() {
    audio()->stopAll();
    audio()->end();
    for (auto& [name, track] : _music) {
        // The playback ids mean nothing once the service has ended, so the table goes back to
        // silent; the saved resume times are left alone.
        track.id = engine::AudioEngine::kInvalidId;
        track.direction = 0;
        track.volume = 0;
    }
    engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
}

std::vector<const char*> SoundMediator::listNotificationInterests() {
    return {LevelNotes::kPlaySound, ScreenNotes::kPlayBackground, ScreenNotes::kPlayGame, ScreenNotes::kStopMusicAll, ScreenNotes::kCloseAllPopupMenu};
}

void SoundMediator::handleNotification(Notification* notification) {
    const std::string name = notification->getName();
    auto* text = dynamic_cast<engine::String*>(notification->getBody());
    if (name == LevelNotes::kPlaySound) {
        if (text && !_muteSound) audio()->play(text->getString() + kExtension, false, 1.0f);
    } else if (name == ScreenNotes::kPlayBackground) {
        if (text) playMenuMusic(text->getString());
    } else if (name == ScreenNotes::kPlayGame) {
        playGameMusic();
    } else if (name == ScreenNotes::kStopMusicAll) {
        // Music is faded out, not cut: the next frames lower the volumes, and a later request can
        // still turn a track round.
        for (auto& [trackName, track] : _music) track.direction = -1;
    }
}

void SoundMediator::update(float dt) {
    engine::AudioEngine* service = audio();
    for (auto& [name, track] : _music) {
        if (track.direction == 0) continue;
        // A silent track told to fade out has nothing to fade and keeps the position it saved.
        if (track.id == engine::AudioEngine::kInvalidId && track.direction < 0) {
            track.direction = 0;
            track.volume = 0;
            continue;
        }
        // At 0.5 units per second a full fade from 0 to 0.7 takes 1.4 s; a frame of 0.1 s moves
        // the volume by 0.05.
        track.volume += track.direction * kFadeSpeed * dt;
        if (track.volume < 0) {
            // The position must be read before the stop, while the id still refers to a live
            // playback.
            track.resumeTime = service->getCurrentTime(track.id);
            service->stop(track.id);
            track.volume = 0;
            track.id = engine::AudioEngine::kInvalidId;
            track.direction = 0;
            continue;
        }
        if (track.volume > kMaxVolume) {
            track.volume = kMaxVolume;
            track.direction = 0;
        }
        service->setVolume(track.id, _muteMusic ? 0.0f : track.volume);
    }
}

void SoundMediator::crossFadeTo(const std::string& name) {
    auto chosen = _music.find(name);
    if (chosen == _music.end()) return;
    // Turning the whole table down and then the chosen track up leaves a single track rising.
    // Asking for a track already at full volume changes nothing audible: the next step passes 0.7,
    // is clamped and goes steady again.
    for (auto& [trackName, track] : _music) track.direction = -1;
    SoundData& track = chosen->second;
    track.direction = 1;
    // A looping playback that has moved on is still alive: it turns round and fades in from where it is.
    if (audio()->getCurrentTime(track.id) > 0) return;
    audio()->stop(track.id);
    track.volume = 0;
    track.id = audio()->play(track.path, true, 0.0f);
    audio()->setCurrentTime(track.id, track.resumeTime);
}

void SoundMediator::playMenuMusic(const std::string& name) {
    crossFadeTo(name);
}

void SoundMediator::playGameMusic() {
    if (_gamePlaylist.empty()) return;
    // The empty check above matters here: with no entries the upper bound would be -1, below the
    // lower one, which std::clamp does not allow.
    _playlistPosition = std::clamp(_playlistPosition, 0, static_cast<int>(_gamePlaylist.size()) - 1);
    crossFadeTo(_gamePlaylist[_playlistPosition]);
}

void SoundMediator::setMuteMusic(bool mute) {
    _muteMusic = mute;
    // The frame step skips steady tracks, so a mute change has to be sent to them here.
    for (auto& [name, track] : _music) audio()->setVolume(track.id, mute ? 0.0f : track.volume);
}

void SoundMediator::setMuteSound(bool mute) {
    _muteSound = mute;
}

void SoundMediator::setMusicOn(bool on) {
    if (SettingsProxy* proxy = settingsProxy(); proxy && proxy->getSettings()) {
        proxy->getSettings()->setMuteMusic(!on);
        proxy->save();
    }
    // Applied outside the check, so the switch works without a settings record too, just unsaved.
    setMuteMusic(!on);
}

void SoundMediator::setSoundOn(bool on) {
    if (SettingsProxy* proxy = settingsProxy(); proxy && proxy->getSettings()) {
        proxy->getSettings()->setMuteSound(!on);
        proxy->save();
    }
    setMuteSound(!on);
}
