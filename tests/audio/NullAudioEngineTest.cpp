/*
 * Tests the in-memory audio engine through its own inspection calls, then the shared AudioEngine
 * instance that falls back to it. Playback time moves only when a test calls advance(), so
 * positions can be compared exactly without waiting. Each engine test builds its own object, while
 * the last test changes the global instance and puts the default back.
 */
#include "engine/audio/AudioEngine.h"

#include <gtest/gtest.h>

namespace {

using engine::AudioEngine;
using engine::NullAudioEngine;

TEST(NullAudioEngine, KeepsEachPlaybacksStateUntilItStops) {
    NullAudioEngine audio;
    int music = audio.play("sounds/melody_0.ogg", true, 0.0f);
    int click = audio.play("ui_click.ogg", false, 3.0f);
    ASSERT_NE(music, click);
    audio.setVolume(music, 0.35f);
    ASSERT_TRUE(audio.setCurrentTime(music, 12.5f));
    audio.advance(0.5f);

    ASSERT_NE(audio.find(music), nullptr);
    EXPECT_EQ(audio.find(music)->path, "sounds/melody_0.ogg");
    EXPECT_TRUE(audio.find(music)->loop);
    EXPECT_FLOAT_EQ(audio.find(music)->volume, 0.35f);
    // The seek to 12.5 plus the advance of 0.5 gives 13.0.
    EXPECT_FLOAT_EQ(audio.getCurrentTime(music), 13.0f);
    EXPECT_FLOAT_EQ(audio.find(click)->volume, 1.0f) << "volumes are clamped";

    audio.stop(music);
    EXPECT_EQ(audio.find(music), nullptr);
    // A stopped id reads as position 0 and refuses a seek, the same as an id that was never
    // played.
    EXPECT_EQ(audio.getCurrentTime(music), 0.0f);
    EXPECT_FALSE(audio.setCurrentTime(music, 1.0f));
    EXPECT_EQ(audio.playingIds(), std::set<int>{click});
}

TEST(NullAudioEngine, PausedPlaybacksDoNotAdvance) {
    NullAudioEngine audio;
    int id = audio.play("a.ogg", true, 1.0f);
    audio.pauseAll();
    audio.advance(2.0f);
    EXPECT_EQ(audio.getCurrentTime(id), 0.0f);
    audio.resumeAll();
    audio.advance(2.0f);
    // The two seconds advanced during the pause are not made up afterwards; otherwise this would
    // read 4.
    EXPECT_EQ(audio.getCurrentTime(id), 2.0f);
}

TEST(NullAudioEngine, PlaysStartedWhilePausedWaitForResume) {
    NullAudioEngine audio;
    audio.pauseAll();
    int id = audio.play("a.ogg", false, 1.0f);
    audio.advance(1.0f);
    EXPECT_EQ(audio.getCurrentTime(id), 0.0f);
    audio.resumeAll();
    audio.advance(1.0f);
    EXPECT_EQ(audio.getCurrentTime(id), 1.0f);
}

TEST(NullAudioEngine, RecordsEveryPlayWithItsVolumeAndResumePosition) {
    NullAudioEngine audio;
    int music = audio.play("sounds/melody_1.ogg", true, 0.0f);
    audio.setCurrentTime(music, 4.5f);
    int click = audio.play("ui_click.ogg", false, 2.0f);
    audio.stop(music);
    audio.end();
    ASSERT_EQ(audio.played().size(), 2u) << "the record outlives the playbacks";
    EXPECT_EQ(audio.played()[0].id, music);
    EXPECT_EQ(audio.played()[0].path, "sounds/melody_1.ogg");
    EXPECT_TRUE(audio.played()[0].loop);
    // The record follows a seek made after play(), while the click, never moved, keeps 0.
    EXPECT_EQ(audio.played()[0].resumedAt, 4.5f);
    EXPECT_EQ(audio.played()[1].id, click);
    EXPECT_EQ(audio.played()[1].volume, 1.0f);
    EXPECT_EQ(audio.played()[1].resumedAt, 0.0f);

    // With the two earlier plays this makes kPlayedKept + 7, so the seven oldest entries drop out,
    // music and click among them, and the front is a grab.
    for (size_t i = 0; i < NullAudioEngine::kPlayedKept + 5; ++i) audio.play("grab.ogg", false, 1.0f);
    EXPECT_EQ(audio.played().size(), NullAudioEngine::kPlayedKept) << "only the latest plays are kept";
    EXPECT_EQ(audio.played().front().path, "grab.ogg");
    audio.clearPlayed();
    EXPECT_TRUE(audio.played().empty());
}

TEST(NullAudioEngine, NoIdIsHarmlessAndEndForgetsEverything) {
    NullAudioEngine audio;
    // An empty path starts nothing and yields the invalid id, which the calls below must then
    // accept.
    EXPECT_EQ(audio.play("", false, 1.0f), AudioEngine::kInvalidId);
    audio.setVolume(AudioEngine::kInvalidId, 1.0f);
    audio.stop(AudioEngine::kInvalidId);
    EXPECT_EQ(audio.getCurrentTime(AudioEngine::kInvalidId), 0.0f);
    audio.preload("b.ogg");
    audio.play("b.ogg", false, 1.0f);
    audio.end();
    EXPECT_TRUE(audio.playingIds().empty());
    EXPECT_TRUE(audio.preloaded().empty());
}

// Records that the service it stands for was shut down.
class EndRecorder : public NullAudioEngine {
public:
    // The flag is borrowed, so it must outlive the engine.
    explicit EndRecorder(bool* ended) : _ended(ended) {}
    void end() override { *_ended = true; }

private:
    bool* _ended;
};

TEST(AudioEngineInstance, DefaultsToTheInMemoryBackendAndShutsAReplacedOneDown) {
    // Drops whatever instance was set before, so the default is what gets checked.
    AudioEngine::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<NullAudioEngine*>(AudioEngine::getInstance()), nullptr);
    bool ended = false;
    AudioEngine::setInstance(std::make_unique<EndRecorder>(&ended));
    // Replacing the recorder must call its end() before this returns, and it also removes the
    // engine that points at the local flag before the test leaves scope.
    AudioEngine::setInstance(nullptr);
    EXPECT_TRUE(ended);
    EXPECT_NE(AudioEngine::getInstance(), nullptr);
}

}  // namespace
