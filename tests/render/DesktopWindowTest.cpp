// The launcher's window for real (SDL's offscreen driver): it opens, shows the sample, takes a click on its
// button through SDL's event queue, goes to the background and back, and closes cleanly.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "desktop/SampleApplication.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/audio/AudioEngine.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/scene/Scene.h"
#include "game/screens/widgets/SpriteButton.h"

using namespace engine;

namespace {

// Has to run before SDL's video subsystem starts, because SDL reads SDL_VIDEODRIVER at that
// moment. The last argument of setenv makes it replace a value already in the environment.
void useOffscreenVideo() {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
}

// SDL_PushEvent copies the event into the queue, so a local is enough. The fields not set here
// stay zero.
void pushWindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    SDL_PushEvent(&e);
}

// Takes window coordinates with y down, as SDL reports them, and drops the fraction. The event's
// `which` stays 0, so it does not look like a mouse event made from a touch.
void pushMouse(Uint32 type, const Vec2& at) {
    SDL_Event e{};
    e.type = type;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.x = int(at.x);
    e.button.y = int(at.y);
    SDL_PushEvent(&e);
}

// The sample, driven frame by frame from its own update: click the button, minimise, restore, quit.
class ScriptedApp : public SampleApplication {
public:
    ScriptedApp() : SampleApplication(PENDULA_PACKAGE_DIR, "") {}

    // The base class goes first, since the music and the script need what it sets up. If it fails,
    // nothing is scheduled and the failure is passed on.
    bool applicationDidFinishLaunching() override {
        if (!SampleApplication::applicationDidFinishLaunching()) return false;
        playing = AudioEngine::getInstance()->play("sounds/melody_0.ogg", true, 0.5f);
        // The callback holds a bare `this`, so the app has to outlive the loop. In the test it is
        // a local that is destroyed only after runDesktop returns.
        Director::getInstance()->getScheduler()->scheduleUpdate(this, 0, [this](float) { step(); });
        return true;
    }
    void applicationDidEnterBackground() override {
        SampleApplication::applicationDidEnterBackground();
        ++backgrounds;
    }
    void applicationWillEnterForeground() override {
        SampleApplication::applicationWillEnterForeground();
        ++foregrounds;
    }

    // One call is one frame of the script. Pushed events wait in SDL's queue until the loop reads
    // them, so an effect is checked a frame or more after its cause: press in frame 3, release in
    // 4, result read in 6.
    void step() {
        Director* director = Director::getInstance();
        Node* button = nullptr;
        // The button is looked up again in each frame, so no node pointer is kept from one frame
        // to the next.
        director->getRunningScene()->enumerateChildren("//clickButton", [&](Node* n) {
            button = n;
            return true;
        });
        SpriteButton grey(director->getRunningScene()->getChildByName("greyButton"));
        // Only the null engine's type gives the script `find` and its `paused` flag. With another
        // engine the cast yields null, both audio flags become false and the test fails.
        auto* audio = dynamic_cast<NullAudioEngine*>(AudioEngine::getInstance());
        // The middle of the button goes from its own space to world space and then to the window's
        // coordinates, which is what a mouse event carries. Without a button the result is (0, 0).
        Vec2 centre = button ? director->convertToUI(button->convertToWorldSpace(Vec2(
                                   button->getContentSize().width / 2, button->getContentSize().height / 2)))
                             : Vec2();
        switch (++frame) {
            case 3:
                // Needs the node to exist as well as to be disabled. That makes it the proof that
                // greyAfter, which is also false for a missing node, speaks of a real button.
                greyBefore = grey && !grey.isEnabled();
                pushMouse(SDL_MOUSEBUTTONDOWN, centre);
                break;
            case 4:
                pushMouse(SDL_MOUSEBUTTONUP, centre);
                break;
            case 6:
                greyAfter = grey && !grey.isEnabled();
                pushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
                break;
            case 8:
                // Sampled two frames after the minimise event and before the restore event is
                // pushed, so it sees the state in between.
                pausedInBackground = audio && audio->find(playing) && audio->find(playing)->paused;
                pushWindowEvent(SDL_WINDOWEVENT_RESTORED);
                break;
            case 10: {
                playingAgain = audio && audio->find(playing) && !audio->find(playing)->paused;
                // The quit event is what ends this run, as the test sets no frame limit.
                SDL_Event quit{};
                quit.type = SDL_QUIT;
                SDL_PushEvent(&quit);
                break;
            }
            default:
                break;
        }
    }

    int frame = 0;
    int playing = AudioEngine::kInvalidId;
    int backgrounds = 0, foregrounds = 0;
    // Each flag starts at the value the test rejects, so a run that stops before the frame that
    // sets it fails.
    bool greyBefore = false, greyAfter = true, pausedInBackground = false, playingAgain = false;
};

class DesktopWindow : public ::testing::Test {
protected:
    void SetUp() override {
        useOffscreenVideo();
        // Installed before the app starts, because ScriptedApp plays its music while launching and
        // later inspects this engine.
        AudioEngine::setInstance(std::make_unique<NullAudioEngine>());
    }
    void TearDown() override { AudioEngine::setInstance(nullptr); }
};

TEST_F(DesktopWindow, OpensTakesAClickGoesToTheBackgroundAndBackAndClosesCleanly) {
    ScriptedApp app;
    // The counter is static and may already hold clicks, so the test compares the difference and
    // not the total.
    int clicksBefore = SampleApplication::clickCount();
    DesktopOptions options;
    EXPECT_EQ(runDesktop(app, options), 0);
    EXPECT_GE(app.frame, 10) << "frames ran until the window was closed";
    EXPECT_EQ(SampleApplication::clickCount(), clicksBefore + 1) << "the click reached the button";
    EXPECT_TRUE(app.greyBefore);
    EXPECT_FALSE(app.greyAfter) << "the click enabled the second button";
    EXPECT_EQ(app.backgrounds, 1);
    EXPECT_EQ(app.foregrounds, 1);
    EXPECT_TRUE(app.pausedInBackground) << "minimising pauses the music";
    EXPECT_TRUE(app.playingAgain) << "restoring resumes it";
    EXPECT_EQ(Director::getInstance()->getRunningScene(), nullptr) << "the director was shut down";
}

TEST_F(DesktopWindow, SavesAScreenshotOfTheSampleAfterTheAskedFrames) {
    SampleApplication app(PENDULA_PACKAGE_DIR, "");
    DesktopOptions options;
    options.screenshotFile = (std::filesystem::temp_directory_path() / "pendula-sample-test.png").string();
    options.frames = 3;
    // A picture left by an earlier run would otherwise satisfy the load below even if nothing was
    // saved.
    std::filesystem::remove(options.screenshotFile);
    ASSERT_EQ(runDesktop(app, options), 0);

    SDL_Surface* loaded = IMG_Load(options.screenshotFile.c_str());
    ASSERT_NE(loaded, nullptr) << IMG_GetError();
    // RGBA32 means the bytes lie in the order R, G, B, A on either endianness, whatever format the
    // PNG was loaded in. The four-byte steps of `pixel` rely on it.
    SDL_Surface* image = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    EXPECT_EQ(image->w, 640);
    EXPECT_EQ(image->h, 960);
    // Rows are stepped by pitch, since a surface may pad them. Here y counts down from the top of
    // the picture.
    auto pixel = [&](int x, int y) {
        return static_cast<const uint8_t*>(image->pixels) + y * image->pitch + x * 4;
    };
    // The title's white letters near the top; the sky is dark blue to violet everywhere else.
    int white = 0;
    // The area is 440 × 120 = 52800 pixels, of which a little under 2% must be white. Asking for
    // high red and green is enough to leave out a blue sky.
    for (int y = 60; y < 180; ++y)
        for (int x = 100; x < 540; ++x) white += pixel(x, y)[0] > 230 && pixel(x, y)[1] > 230 ? 1 : 0;
    EXPECT_GT(white, 1000);
    const uint8_t* sky = pixel(20, 900);
    EXPECT_GT(sky[2], sky[1]) << "the night sky is blue";
    SDL_FreeSurface(image);
    std::filesystem::remove(options.screenshotFile);
}

}  // namespace
