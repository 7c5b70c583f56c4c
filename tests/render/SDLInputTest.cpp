// SDL's input events as the engine receives them: no window is needed, the events are made by hand.
#include "engine/platform/sdl/SDLInput.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerKeyboard.h"
#include "engine/event/EventListenerMouse.h"
#include "engine/event/EventMouse.h"
#include "engine/event/EventListenerTouchAllAtOnce.h"
#include "engine/event/Touch.h"

using namespace engine;

namespace {

// One row of the key table: an SDL keycode and the engine code it must become.
struct KeyCase {
    int sdl;
    KeyCode engine;
};

// Several SDL keys may share one engine code, as Escape, Backspace and the Android back key do.
// Keys the engine has no use for, such as F5, must come out as None and not as some neighbouring
// value.
TEST(SDLInputKeys, MapToTheEngineKeyCodes) {
    const KeyCase cases[] = {
        {SDLK_ESCAPE, KeyCode::Back},
        {SDLK_BACKSPACE, KeyCode::Back},
        {SDLK_AC_BACK, KeyCode::Back},
        {SDLK_a, KeyCode::A},
        {SDLK_z, KeyCode::Z},
        {SDLK_0, KeyCode::Digit0},
        {SDLK_9, KeyCode::Digit9},
        {SDLK_SPACE, KeyCode::Space},
        {SDLK_RETURN, KeyCode::Enter},
        {SDLK_KP_ENTER, KeyCode::KeypadEnter},
        {SDLK_LEFT, KeyCode::LeftArrow},
        {SDLK_UP, KeyCode::UpArrow},
        {SDLK_RSHIFT, KeyCode::Shift},
        {SDLK_F5, KeyCode::None},
        {SDLK_CAPSLOCK, KeyCode::None},
    };
    for (const KeyCase& c : cases) EXPECT_EQ(SDLInput::keyCodeFor(c.sdl), c.engine) << SDL_GetKeyName(c.sdl);
    // The number itself matters, not only the enumerator: the logs expected further down spell
    // this key as "press 6".
    EXPECT_EQ(static_cast<int>(SDLInput::keyCodeFor(SDLK_ESCAPE)), 6) << "the game's back key";
}

// Records what reaches the engine's listeners.
class SDLInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director* director = Director::getInstance();
        // Frame and design have the same size, so one frame pixel is one world point, and any
        // scaling seen in a test comes from SDLInput::setSizes.
        director->setFrameSize(Size(640, 960));
        director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
        dispatcher().cancelAllTouches();  // touches another test left down
        auto* touches = EventListenerTouchAllAtOnce::create();
        // Builds one callback per phase. Each touch adds an entry such as "began 0 200,400":
        // phase, touch id, then the position in view coordinates (y down) cut to whole numbers.
        auto record = [this](const char* phase) {
            return [this, phase](const std::vector<Touch*>& list, Event*) {
                for (Touch* t : list)
                    log.push_back(std::string(phase) + " " + std::to_string(t->getId()) + " " +
                                  std::to_string(int(t->getLocationInView().x)) + "," +
                                  std::to_string(int(t->getLocationInView().y)));
            };
        };
        touches->onTouchesBegan = record("began");
        touches->onTouchesMoved = record("moved");
        touches->onTouchesEnded = record("ended");
        touches->onTouchesCancelled = record("cancelled");
        dispatcher().addEventListenerWithFixedPriority(touches, 1);
        auto* keys = EventListenerKeyboard::create();
        // Keys go to the same log as touches, so a test that compares the whole log also fails on
        // an unexpected key or touch, or on a wrong order.
        keys->onKeyPressed = [this](KeyCode k, Event*) { log.push_back("press " + std::to_string(int(k))); };
        keys->onKeyReleased = [this](KeyCode k, Event*) {
            log.push_back("release " + std::to_string(int(k)));
        };
        dispatcher().addEventListenerWithFixedPriority(keys, 1);
    }
    void TearDown() override { Director::getInstance()->end(); }

    static EventDispatcher& dispatcher() { return *Director::getInstance()->getEventDispatcher(); }

    // `which` tells a real mouse (0 here) from SDL_TOUCH_MOUSEID, the id SDL puts on mouse events
    // it makes up from a finger.
    static SDL_Event mouseButton(bool down, int x, int y, Uint8 button = SDL_BUTTON_LEFT, Uint32 which = 0) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.button = button;
        e.button.which = which;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    static SDL_Event mouseMotion(int x, int y, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.which = which;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    // SDL gives finger positions as fractions of the window, not as pixels: x = 0.5 in a window
    // 640 wide is 320.
    static SDL_Event finger(Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e{};
        e.type = type;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        return e;
    }
    // `repeat` marks the key-down events the system sends while a key is held.
    static SDL_Event key(bool down, SDL_Keycode code, bool repeat = false) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = code;
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }

    std::vector<std::string> log;
};

// The factor is 640 / 320 = 2, so the press at (100, 200) arrives at (200, 400). Motion counts
// only between press and release: the first and the last event leave no entry, and neither does
// the right button pressed in the middle of the drag.
TEST_F(SDLInputTest, TheLeftButtonIsTouchZeroScaledToTheFrame) {
    SDLInput input(dispatcher());
    input.setSizes(Size(320, 480), Size(640, 960));  // a high-density screen: two pixels per window unit
    for (const SDL_Event& e :
         {mouseMotion(10, 10), mouseButton(true, 100, 200), mouseMotion(110, 220),
          mouseButton(true, 0, 0, SDL_BUTTON_RIGHT), mouseButton(false, 120, 240), mouseMotion(130, 250)})
        input.handle(e);
    EXPECT_EQ(log, (std::vector<std::string>{"began 0 200,400", "moved 0 220,440", "ended 0 240,480"}));
}

// A wheel event is built here without a position, so the input has to remember where the pointer
// was last seen, whether from a motion or from a button event.
TEST_F(SDLInputTest, TheWheelScrollsWhereThePointerIs) {
    std::vector<std::string> wheel;
    auto* mouse = EventListenerMouse::create();
    mouse->onMouseScroll = [&wheel](EventMouse* e) {
        wheel.push_back(std::to_string(int(e->getScroll().x)) + "," + std::to_string(int(e->getScroll().y)) +
                        " at " + std::to_string(int(e->getLocation().x)) + "," +
                        std::to_string(int(e->getLocation().y)));
    };
    dispatcher().addEventListenerWithFixedPriority(mouse, 1);
    SDLInput input(dispatcher());
    input.setSizes(Size(320, 480), Size(640, 960));
    // A flipped direction means the system has reversed the sign of the scroll, which the input
    // must undo.
    auto turn = [](int x, int y, bool flipped = false, Uint32 which = 0) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = x;
        e.wheel.y = y;
        e.wheel.which = which;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        return e;
    };
    // The pointer moved without a button (no touch), then the wheel: at the pointer, in world points (y up).
    for (const SDL_Event& e : {mouseMotion(100, 200), turn(0, -1), turn(0, 2, true), mouseButton(true, 10, 20),
                               mouseButton(false, 10, 20), turn(1, 0), turn(0, 3, false, SDL_TOUCH_MOUSEID)})
        input.handle(e);
    // The pointer at (100, 200) is (200, 400) in the frame, and 960 - 400 = 560 counted from the
    // bottom. The flipped turn of 2 arrives as -2. After the click at (10, 20) the place is (20,
    // 920), and the last turn, carrying the touch mouse id, is dropped.
    EXPECT_EQ(wheel, (std::vector<std::string>{"0,-1 at 200,560", "0,-2 at 200,560", "1,0 at 20,920"}));
    EXPECT_EQ(log, (std::vector<std::string>{"began 0 20,40", "ended 0 20,40"}));
}

// Id 0 belongs to the mouse, so fingers get the lowest free number from 1 whatever SDL's own ids
// are. Finger 77 becomes 1 and finger 91 becomes 2, at 0.25 × 640 = 160 and 0.75 × 960 = 720. Once
// 77 is lifted, finger 12 is given 1 again. The made-up mouse press and the unknown finger 5 leave
// no entry.
TEST_F(SDLInputTest, FingersAreTouchesFromOneAndTheirMadeUpMouseEventsAreIgnored) {
    SDLInput input(dispatcher());
    input.setSizes(Size(640, 960), Size(640, 960));
    const SDL_Event events[] = {
        finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f),
        mouseButton(true, 320, 480, SDL_BUTTON_LEFT, SDL_TOUCH_MOUSEID),
        finger(SDL_FINGERDOWN, 91, 0.25f, 0.75f),
        finger(SDL_FINGERMOTION, 77, 0.5f, 0.25f),
        finger(SDL_FINGERUP, 77, 0.5f, 0.25f),
        finger(SDL_FINGERDOWN, 12, 0.0f, 0.0f),  // takes the freed number
        finger(SDL_FINGERUP, 5, 0.0f, 0.0f),     // never went down
    };
    for (const SDL_Event& e : events) input.handle(e);
    EXPECT_EQ(log, (std::vector<std::string>{"began 1 320,480", "began 2 160,720", "moved 1 320,240",
                                             "ended 1 320,240", "began 1 0,0"}));
}

// The held Escape gives one press in spite of its repeat. F5 maps to None and is not reported at
// all, while Backspace arrives with the same code as Escape.
TEST_F(SDLInputTest, KeysArePressedOnceAndReleasedAndRepeatsAreDropped) {
    SDLInput input(dispatcher());
    for (const SDL_Event& e : {key(true, SDLK_ESCAPE), key(true, SDLK_ESCAPE, true), key(false, SDLK_ESCAPE),
                               key(true, SDLK_F5), key(true, SDLK_BACKSPACE)})
        input.handle(e);
    EXPECT_EQ(log, (std::vector<std::string>{"press 6", "release 6", "press 6"}));
}

// After the cancel no touch is down any more, so the motion and the release that still arrive from
// SDL must not produce a "moved" or a second ending. No sizes are set here, and the coordinates
// are expected unscaled.
TEST_F(SDLInputTest, CancellingEndsTheTouchesInProgress) {
    SDLInput input(dispatcher());
    input.handle(mouseButton(true, 10, 10));
    input.cancelTouches();
    input.handle(mouseMotion(20, 20));
    input.handle(mouseButton(false, 20, 20));
    EXPECT_EQ(log, (std::vector<std::string>{"began 0 10,10", "cancelled 0 10,10"}));
}

}  // namespace
