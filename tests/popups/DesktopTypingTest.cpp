// Typing on the desktop: SDL's committed text goes into the attached text field (an input method's
// composition does not), Backspace deletes there instead of being the back key, and only the keys that end
// an edit still reach the game while a field is attached.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerKeyboard.h"
#include "engine/platform/sdl/SDLInput.h"
#include "engine/ui/TextField.h"

namespace {

using engine::KeyCode;

class DesktopTyping : public ::testing::Test {
protected:
    void SetUp() override {
        auto* keys = engine::EventListenerKeyboard::create();
        keys->onKeyPressed = [this](KeyCode k, engine::Event*) { pressed.push_back(k); };
        engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys, 1);
        field = engine::ui::TextField::create();
        field->retain();
    }
    void TearDown() override {
        field->detachWithIME();
        field->release();
        engine::Director::getInstance()->end();
    }
    static SDL_Event text(Uint32 type, const char* typed) {
        SDL_Event e{};
        e.type = type;
        if (type == SDL_TEXTINPUT)
            std::strncpy(e.text.text, typed, sizeof(e.text.text) - 1);
        else
            std::strncpy(e.edit.text, typed, sizeof(e.edit.text) - 1);
        return e;
    }
    static SDL_Event key(SDL_Keycode sym, bool down = true) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.keysym.sym = sym;
        return e;
    }

    engine::SDLInput input{*engine::Director::getInstance()->getEventDispatcher()};
    engine::ui::TextField* field = nullptr;
    std::vector<KeyCode> pressed;
};

TEST_F(DesktopTyping, CommittedTextGoesIntoTheAttachedField) {
    input.handle(text(SDL_TEXTINPUT, "Jo"));
    EXPECT_EQ(field->getString(), "") << "nothing is typed into a field that is not attached";
    field->attachWithIME();
    input.handle(text(SDL_TEXTEDITING, "\xe3\x81\x8b"));  // composing: not text yet
    EXPECT_EQ(field->getString(), "");
    input.handle(text(SDL_TEXTINPUT, "Jo"));
    input.handle(text(SDL_TEXTINPUT, "\xd0\x81"));  // "Ё", committed
    EXPECT_EQ(field->getString(), "Jo\xd0\x81");
    // Backspace removes one character, whole, and is not the back key while typing.
    input.handle(key(SDLK_BACKSPACE));
    EXPECT_EQ(field->getString(), "Jo");
    // Letters typed are the text's, not the game's keys; Return and Escape still reach the game.
    input.handle(key(SDLK_a));
    input.handle(key(SDLK_SPACE));
    input.handle(key(SDLK_RETURN));
    input.handle(key(SDLK_ESCAPE));
    EXPECT_EQ(pressed, (std::vector<KeyCode>{KeyCode::Enter, KeyCode::Back}));

    field->detachWithIME();
    pressed.clear();
    input.handle(key(SDLK_BACKSPACE));
    EXPECT_EQ(pressed, std::vector<KeyCode>{KeyCode::Back}) << "without a field Backspace is the back key";
    EXPECT_EQ(field->getString(), "Jo");
}

}  // namespace
