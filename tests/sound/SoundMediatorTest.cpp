// The sound mediator over the in-memory audio service: what it plays, at which volume, where a track resumes,
// and how fades, mutes and the settings switches behave. Time moves in steps of 0.25 s (exact in binary), the
// audio service first, then the engine's per-frame scheduler that runs the fade step.
#include "game/screens/sound/SoundMediator.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "engine/io/FileUtils.h"
#include "game/core/Facade.h"
#include "game/online/GameConfig.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "tests/data/TempDirectory.h"

namespace {

using engine::NullAudioEngine;

// The audio service logs these full paths, while notifications and track() use the bare name:
// "melody_1" is played as "sounds/melody_1.ogg". Effects have no folder in their logged path, so
// "ui_click" appears as "ui_click.ogg".
const char* const kMenu = "sounds/melody_1.ogg";
const char* const kGame = "sounds/melody_0.ogg";

// Drives a real SoundMediator through facade notifications and reads the result from two sides:
// the mediator's own track records (track) and what the in-memory service was told (heard, plays).
// SetUp installs the service and the settings but no mediator, so a test can change settings
// before it calls start().
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(GameConfig::shared().loadFromText(R"({"sharedKey": "0123456789abcde"})"));
        // Set before the settings proxy exists, so that what a test saves lands in its own
        // temporary directory.
        engine::FileUtils::getInstance()->setWritablePath(dir.path());
        auto owned = std::make_unique<NullAudioEngine>();
        // The raw pointer has to be taken before the move: from then on the engine owns the
        // service, and `audio` only observes it until TearDown replaces the instance.
        audio = owned.get();
        engine::AudioEngine::setInstance(std::move(owned));
        Facade::getInstance()->registerProxy(new SettingsProxy());
    }

    void TearDown() override {
        // Removing the sound mediator shuts the audio service down, so the facade goes first,
        // while that service is still installed.
        Facade::destroyInstance();
        engine::AudioEngine::setInstance(nullptr);
        engine::Director::getInstance()->getScheduler()->unscheduleAll();
        engine::AutoreleasePool::shared().drain();
    }

    Settings* settings() {
        return dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()))
            ->getSettings();
    }

    SoundMediator* start() {
        // The mute flags in the settings take effect at registration, so a test that begins muted
        // must set them before this call.
        sound = new SoundMediator();
        Facade::getInstance()->registerMediator(sound);
        return sound;
    }

    void send(const char* name, const char* text = nullptr) {
        // Without `text` the notification carries a null body, which is how "play_game" and
        // "stop_music_all" are sent.
        Facade::getInstance()->sendNotification(name, text ? engine::String::create(text) : nullptr);
    }

    // Moves time on by `seconds` in steps of 0.25 s.
    void wait(float seconds) {
        // A duration that is not a multiple of kStep is rounded up: 0.3 would run two steps and
        // move time by 0.5 s. Because the audio moves first, a fade that ends in a step saves a
        // position which already includes that step.
        for (float done = 0; done < seconds; done += kStep) {
            audio->advance(kStep);
            engine::Director::getInstance()->getScheduler()->update(kStep);
        }
    }

    const SoundMediator::SoundData& track(const char* name) { return sound->getMusic().at(name); }

    // The volume the audio service plays `name` at; -1 when it is silent.
    float heard(const char* name) {
        // A stopped track has an id that matches no playback, so -1 means stopped, whereas 0 means
        // still playing but inaudible, as when muted or at the very start of a fade.
        const NullAudioEngine::Playback* playback = audio->find(track(name).id);
        return playback ? playback->volume : -1.0f;
    }

    // The plays of `path` so far.
    std::vector<NullAudioEngine::Played> plays(const std::string& path) {
        std::vector<NullAudioEngine::Played> found;
        // The log keeps plays that have since ended, so its size counts restarts: a second entry
        // for a track means it was started anew.
        for (const auto& entry : audio->played())
            if (entry.path == path) found.push_back(entry);
        return found;
    }

    // A power of two, so repeated additions in wait() stay exact and the loop runs the expected
    // number of steps. One step changes a fading volume by 0.125.
    static constexpr float kStep = 0.25f;
    TempDirectory dir;
    NullAudioEngine* audio = nullptr;
    SoundMediator* sound = nullptr;
};

TEST_F(SoundTest, RegistrationPreloadsEveryTrackAndEffectAndStartsSilent) {
    start();
    const std::set<std::string> expected = {
        kGame,          kMenu,          "big_circle.ogg", "get_coin.ogg",      "grab.ogg",
        "teleport.ogg", "ui_click.ogg", "ui_ratings.ogg", "ui_ratings_rev.ogg"};
    EXPECT_EQ(audio->preloaded(), expected);
    EXPECT_TRUE(audio->played().empty());
    EXPECT_EQ(sound->getGamePlaylist(), std::vector<std::string>{"melody_0"});
    // The fade step is scheduled from registration on, even though no track is playing yet.
    EXPECT_TRUE(engine::Director::getInstance()->getScheduler()->isUpdateScheduled(sound));
}

// "play_background" melody_1, "play_game" 0.5 s later: the menu track fades out from 0.25 while the game
// track fades in from silence at its start; a full fade takes 1.4 s.
TEST_F(SoundTest, TracksCrossFade) {
    start();
    send("play_background", "melody_1");
    ASSERT_EQ(plays(kMenu).size(), 1u);
    EXPECT_TRUE(plays(kMenu)[0].loop);
    EXPECT_EQ(plays(kMenu)[0].volume, 0.0f);
    EXPECT_EQ(plays(kMenu)[0].resumedAt, 0.0f);
    wait(0.5f);
    EXPECT_FLOAT_EQ(heard("melody_1"), 0.25f);

    send("play_game");
    // The direction turns at the request itself, before any frame has run.
    EXPECT_EQ(track("melody_1").direction, -1);
    ASSERT_EQ(plays(kGame).size(), 1u);
    EXPECT_EQ(plays(kGame)[0].resumedAt, 0.0f) << "the game track starts from its beginning";
    EXPECT_FLOAT_EQ(heard("melody_0"), 0.0f);

    struct Expect {
        float after;  // seconds since "play_game"
        float menu;   // -1: stopped
        float game;
    };
    // The menu track is at exactly 0 after 0.5 s yet still has a playback; it stops on the next
    // step, when the volume would drop below zero. The game track climbs to 0.625, and the
    // following step is capped at 0.7 instead of reaching 0.75.
    const Expect table[] = {{0.25f, 0.125f, 0.125f}, {0.5f, 0.0f, 0.25f}, {0.75f, -1.0f, 0.375f},
                            {1.25f, -1.0f, 0.625f},  {1.5f, -1.0f, 0.7f}, {3.0f, -1.0f, 0.7f}};
    float now = 0;
    for (const Expect& e : table) {
        wait(e.after - now);
        now = e.after;
        EXPECT_FLOAT_EQ(heard("melody_1"), e.menu) << "menu track " << e.after << " s after play_game";
        EXPECT_FLOAT_EQ(heard("melody_0"), e.game) << "game track " << e.after << " s after play_game";
    }
    EXPECT_EQ(track("melody_0").direction, 0) << "steady once faded in";
    // It played 0.5 s before "play_game" and three more steps while fading: 0.5 + 0.75 = 1.25.
    EXPECT_FLOAT_EQ(track("melody_1").resumeTime, 1.25f) << "the position where it fell silent";
    EXPECT_EQ(track("melody_1").id, engine::AudioEngine::kInvalidId);
}

TEST_F(SoundTest, AFadedOutTrackResumesWhereItStopped) {
    start();
    send("play_background", "melody_1");
    wait(3.0f);
    send("play_game");
    wait(2.0f);
    const float stoppedAt = track("melody_1").resumeTime;
    // The fade from 0.7 takes six steps, so the saved position is 3.0 + 1.5 = 4.5. A value of 3.0
    // would mean it was saved when the fade began, losing the part heard during it.
    ASSERT_GT(stoppedAt, 3.0f);

    // The long silence must not move the saved position.
    wait(10.0f);
    send("stop_music_all");
    send("play_background", "melody_1");
    ASSERT_EQ(plays(kMenu).size(), 2u);
    EXPECT_FLOAT_EQ(plays(kMenu)[1].resumedAt, stoppedAt);
    wait(1.0f);
    EXPECT_FLOAT_EQ(audio->getCurrentTime(track("melody_1").id), stoppedAt + 1.0f);
}

// A silent track that is told to fade out (by "stop_music_all" or by choosing another track) keeps the
// position it saved, so the menu music still resumes after several game-music requests.
TEST_F(SoundTest, ASilentTrackKeepsItsPositionWhenToldToFadeOut) {
    start();
    send("play_game");
    wait(4.0f);
    send("play_background", "melody_1");
    wait(2.0f);
    const float gameStoppedAt = track("melody_0").resumeTime;
    // Stopped 1.5 s into the fade, at 5.5. From here on the track has no playback to ask for a
    // position, so overwriting the saved one would lose it.
    ASSERT_GT(gameStoppedAt, 4.0f);

    send("stop_music_all");
    wait(2.0f);
    // Choosing the menu track tells the silent game track to fade out a second time, after
    // "stop_music_all" did so once.
    send("play_background", "melody_1");
    wait(1.0f);
    EXPECT_FLOAT_EQ(track("melody_0").resumeTime, gameStoppedAt);
    send("play_game");
    EXPECT_FLOAT_EQ(plays(kGame).back().resumedAt, gameStoppedAt);
}

// Choosing a track that still plays turns its fade round where it is: no jump back, no restart from silence.
TEST_F(SoundTest, ChoosingAPlayingTrackAgainKeepsItPlaying) {
    start();
    send("play_game");
    wait(2.0f);
    send("play_game");
    EXPECT_EQ(plays(kGame).size(), 1u) << "a steady track is not restarted";
    EXPECT_FLOAT_EQ(heard("melody_0"), 0.7f);

    send("play_background", "melody_1");
    wait(0.5f);
    // Two steps down from 0.7; the single step after the next "play_game" then gives 0.45 + 0.125
    // = 0.575.
    EXPECT_FLOAT_EQ(heard("melody_0"), 0.45f);
    const float position = audio->getCurrentTime(track("melody_0").id);
    send("play_game");
    wait(0.25f);
    EXPECT_EQ(plays(kGame).size(), 1u);
    EXPECT_FLOAT_EQ(heard("melody_0"), 0.575f) << "fades back in from where it had got to";
    EXPECT_FLOAT_EQ(audio->getCurrentTime(track("melody_0").id), position + 0.25f);
    EXPECT_EQ(track("melody_1").direction, -1);
}

TEST_F(SoundTest, StopMusicAllFadesEverythingOut) {
    start();
    send("play_background", "melody_1");
    wait(2.0f);
    send("stop_music_all");
    wait(1.25f);
    // Five steps leave 0.7 - 0.625 = 0.075; the sixth falls below zero and stops the track, at
    // position 2.0 + 1.5 = 3.5.
    EXPECT_FLOAT_EQ(heard("melody_1"), 0.075f);
    wait(0.25f);
    EXPECT_TRUE(audio->playingIds().empty());
    EXPECT_FLOAT_EQ(track("melody_1").resumeTime, 3.5f);
}

// Muted music goes on fading and stopping on schedule, but the audio service is only ever given volume 0;
// unmuting restores the volume the fade has reached.
TEST_F(SoundTest, MutedMusicFadesSilently) {
    settings()->setMuteMusic(true);
    start();
    EXPECT_TRUE(sound->isMuteMusic());
    send("play_background", "melody_1");
    struct Expect {
        float at;
        float volume;  // the fade's own volume
    };
    float now = 0;
    for (const Expect& e : {Expect{0.5f, 0.25f}, Expect{1.0f, 0.5f}, Expect{2.0f, 0.7f}}) {
        wait(e.at - now);
        now = e.at;
        // The track record holds the fade's volume and the service holds what is audible. Keeping
        // them apart lets unmuting pick up the right level.
        EXPECT_FLOAT_EQ(track("melody_1").volume, e.volume) << e.at;
        EXPECT_EQ(heard("melody_1"), 0.0f) << e.at;
    }
    send("play_game");
    wait(0.5f);
    EXPECT_EQ(heard("melody_0"), 0.0f);
    EXPECT_EQ(heard("melody_1"), 0.0f);

    sound->setMuteMusic(false);
    // No frame runs between the switch and these checks, so unmuting has to reach the service at
    // once, for the rising and the falling track alike.
    EXPECT_FLOAT_EQ(heard("melody_0"), 0.25f);
    EXPECT_FLOAT_EQ(heard("melody_1"), 0.45f);
    sound->setMuteMusic(true);
    EXPECT_EQ(heard("melody_0"), 0.0f);
    // From 0.45 the fourth step drops below zero, so the track is gone after 1.0 s and one step is
    // left over. Here -1 matters: 0 would only show that it is muted.
    wait(1.25f);
    EXPECT_EQ(heard("melody_1"), -1.0f) << "stopped on schedule while muted";
}

TEST_F(SoundTest, EffectsPlayOnceAtFullVolumeUnlessMuted) {
    struct Case {
        bool muted;
        size_t plays;
    };
    for (const Case& c : {Case{false, 1}, Case{true, 0}}) {
        SCOPED_TRACE(c.muted ? "muted" : "on");
        // Both cases share one service, so the first case's plays would otherwise be counted in
        // the second.
        audio->clearPlayed();
        settings()->setMuteSound(c.muted);
        start();
        EXPECT_EQ(sound->isMuteSound(), c.muted);
        send("play_sound", "ui_click");
        ASSERT_EQ(plays("ui_click.ogg").size(), c.plays);
        if (c.plays) {
            EXPECT_FALSE(plays("ui_click.ogg")[0].loop);
            EXPECT_EQ(plays("ui_click.ogg")[0].volume, 1.0f);
        }
        send("play_sound");
        EXPECT_EQ(audio->played().size(), c.plays) << "a body-less request plays nothing";
        // The next case needs a newly registered mediator to pick up the other mute flag.
        Facade::getInstance()->removeMediator(SoundMediator::NAME());
    }
}

TEST_F(SoundTest, SettingsSwitchesStoreTheFlagsAndApplyThem) {
    start();
    send("play_background", "melody_1");
    wait(2.0f);
    sound->setMusicOn(false);
    sound->setSoundOn(false);
    // Switching music off leaves the track playing at volume 0 rather than stopping it, which is
    // why switching it on again brings back 0.7 without a new play.
    EXPECT_EQ(heard("melody_1"), 0.0f);
    send("play_sound", "grab");
    EXPECT_TRUE(plays("grab.ogg").empty());

    // A separate proxy, filled only by load(), shows that the flags reached the file and not just
    // the settings object the mediator uses.
    auto* reread = new SettingsProxy();
    reread->load();
    EXPECT_TRUE(reread->getSettings()->isMuteMusic()) << "saved in the settings file";
    EXPECT_TRUE(reread->getSettings()->isMuteSound());

    sound->setMusicOn(true);
    sound->setSoundOn(true);
    EXPECT_FLOAT_EQ(heard("melody_1"), 0.7f);
    send("play_sound", "grab");
    // One play, not two: the request made while sound was off was dropped, not held back until
    // later.
    EXPECT_EQ(plays("grab.ogg").size(), 1u);
    reread->load();
    EXPECT_FALSE(reread->getSettings()->isMuteMusic());
    EXPECT_FALSE(reread->getSettings()->isMuteSound());
}

TEST_F(SoundTest, AnUnknownTrackChangesNothing) {
    start();
    send("play_background", "melody_1");
    wait(2.0f);
    send("play_background", "melody_9");
    wait(1.0f);
    // The name has to be looked up before other tracks are told to fade; otherwise an unknown one
    // would silence the current music.
    EXPECT_FLOAT_EQ(heard("melody_1"), 0.7f);
    EXPECT_EQ(audio->played().size(), 1u);
}

TEST_F(SoundTest, RemovalStopsEverythingAndTheFadeStep) {
    start();
    send("play_game");
    send("play_sound", "teleport");
    wait(0.5f);
    Facade::getInstance()->removeMediator(SoundMediator::NAME());
    EXPECT_TRUE(audio->playingIds().empty());
    EXPECT_TRUE(audio->preloaded().empty()) << "the audio service was shut down";
    EXPECT_FALSE(engine::Director::getInstance()->getScheduler()->isUpdateScheduled(sound));
}

// In the background every playback holds, including one asked for meanwhile.
TEST_F(SoundTest, BackgroundPausesMusicAndEffects) {
    start();
    send("play_game");
    wait(1.0f);
    engine::AudioEngine::getInstance()->pauseAll();
    send("play_sound", "get_coin");
    // The effect is logged and has an id even while paused, but its position stays at 0 until
    // resumeAll().
    const int coin = plays("get_coin.ogg").at(0).id;
    wait(2.0f);
    EXPECT_FLOAT_EQ(audio->getCurrentTime(track("melody_0").id), 1.0f);
    EXPECT_EQ(audio->getCurrentTime(coin), 0.0f);
    engine::AudioEngine::getInstance()->resumeAll();
    wait(0.5f);
    // The two paused seconds count for neither playback: 1.0 + 0.5 for the music, 0 + 0.5 for the
    // coin.
    EXPECT_FLOAT_EQ(audio->getCurrentTime(track("melody_0").id), 1.5f);
    EXPECT_FLOAT_EQ(audio->getCurrentTime(coin), 0.5f);
}

}  // namespace
