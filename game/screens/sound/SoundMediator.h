#pragma once

#include <map>
#include <string>
#include <vector>

#include "game/core/Mediator.h"

// Plays the game's music and sound effects through the engine's audio service (engine::AudioEngine); no
// other part of the game touches audio, they send "play_sound" (effect name), "play_background" (menu
// track), "play_game" (the match playlist) and "stop_music_all". Music tracks cross-fade at kFadeSpeed up to
// kMaxVolume and each resumes where it stopped; effects play once at full volume. Music and effects are
// muted separately, from the settings record at registration and through the mute operations afterwards.
// Registered by the main-scene command; removing it stops all audio and shuts the service down.
//
// Tests see what was played through the audio service's record: with the default service (or one installed
// with `engine::AudioEngine::setInstance`), `dynamic_cast<engine::NullAudioEngine*>(
// engine::AudioEngine::getInstance())->played()` lists every play (path, loop, volume, resume position), and
// `find(id)` the current volume and position of a playback. Create with new (autoreleased; the facade keeps
// it). Main thread only.
class SoundMediator : public Mediator {
public:
    static const char* NAME() { return "SoundMediator"; }

    // Volume units per second a fading track moves by.
    static constexpr float kFadeSpeed = 0.5f;
    // The volume of a track that has faded in.
    static constexpr float kMaxVolume = 0.7f;
    // Appended to every effect name and track name to make its file name.
    static constexpr const char* kExtension = ".ogg";

    // One music track of the table.
    struct SoundData {
        std::string path;      // the track's file
        int id = -1;           // the audio service's playback id; -1 while silent
        float direction = 0;   // +1 fading in, -1 fading out, 0 steady
        float volume = 0;      // current volume, 0 .. kMaxVolume
        float resumeTime = 0;  // position (s) saved when the track last faded out completely
    };

    SoundMediator();

    // Reads the mute flags from the settings, fills the music table and the game playlist, preloads every
    // track and effect and starts the per-frame fade step.
    void onRegister() override;
    // Stops all playback, shuts the audio service down and stops the fade step.
    void onRemove() override;
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // The fade step: moves every fading track's volume by dt × kFadeSpeed; a track that fades below 0 saves
    // its position and stops, one that passes kMaxVolume stays there.
    void update(float dt);
    using Mediator::update;

    // Cross-fades to the named track of the music table (every other track fades out); an unknown name does
    // nothing. A silent track starts at volume 0 from its resume time; a track still playing fades back in
    // from where it is.
    void playMenuMusic(const std::string& name);
    // Cross-fades to the current track of the game playlist.
    void playGameMusic();

    // Mutes or unmutes the music at once (fades go on silently, so unmuting restores the right volume).
    void setMuteMusic(bool mute);
    bool isMuteMusic() const { return _muteMusic; }
    // Mutes or unmutes the sound effects (an effect already playing finishes).
    void setMuteSound(bool mute);
    bool isMuteSound() const { return _muteSound; }

    // The settings popup's switches: turn music / effects on or off, store the flag in the settings record
    // and save the settings file, and apply it at once.
    void setMusicOn(bool on);
    void setSoundOn(bool on);

    // The music table (borrowed), by track name.
    const std::map<std::string, SoundData>& getMusic() const { return _music; }
    // The game playlist's track names and the current position in it.
    const std::vector<std::string>& getGamePlaylist() const { return _gamePlaylist; }

private:
    void crossFadeTo(const std::string& name);

    bool _muteMusic = false;
    bool _muteSound = false;
    std::map<std::string, SoundData> _music;
    std::vector<std::string> _gamePlaylist;
    int _playlistPosition = 0;
};
