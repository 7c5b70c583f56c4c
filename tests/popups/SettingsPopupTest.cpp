// The settings popup: the music and sound switches, the language cycle, the rope switch and its file, the
// help button, the disabled sign-ins, and the name edit with the names it refuses.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PopupFixture.h"
#include "engine/base/Values.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "game/core/Facade.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/popups/PlayerName.h"
#include "game/screens/popups/PopupSettingsMenuMediator.h"
#include "game/screens/sound/SoundMediator.h"
#include "game/screens/widgets/SpriteButton.h"
#include "game/text/TextUtil.h"
#include "protocol/UserData.h"

namespace {

// Taps through the settings popup of a client launched without a server, and checks each change on
// the screen, in the settings in memory and, where it is saved, in the file. A test calls launch
// and then open, which fills the `popup` pointer that the lookup helpers go through; once the
// popup has closed, open must be called again. The name tests enter text through type, end the
// edit with Return or the back key, and read from the recorder what was asked of the server. The
// closing table checks the name rules directly, with no client running.
class SettingsPopup : public PopupFixture {
protected:
    void open() {
        openPopup(4);
        popup = dynamic_cast<PopupSettingsMenuMediator*>(mediator(PopupSettingsMenuMediator::NAME()));
        // Failing here ends open but not the test that called it.
        ASSERT_NE(popup, nullptr);
    }
    engine::Node* part(const char* name) const { return find(popup->getContent(), name); }
    // The picture is a child sprite named "icon", and its frame is compared by identity with the
    // cached one. A missing sprite counts as a mismatch.
    bool iconIs(const char* button, const char* frame) const {
        auto* icon = dynamic_cast<engine::Sprite*>(part(button)->getChildByName("icon"));
        return icon && icon->getSpriteFrame() == engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    }
    // The settings as the file holds them now.
    Settings* stored() const {
        // A new proxy loads the file from disk, so a change that was made in memory but never
        // written shows up as a difference.
        auto* proxy = new SettingsProxy();
        proxy->load();
        return proxy->getSettings();
    }
    bool fileExists() const { return std::ifstream(SettingsProxy::filePath()).good(); }
    std::string text(const char* key) const { return TextUtil::getInstance()->makeText(key); }
    std::string label(const char* name) const {
        auto* node = dynamic_cast<engine::ui::Text*>(part(name));
        // The marker text makes a missing label fail its comparison visibly instead of crashing
        // the test.
        return node ? node->getString() : "<none>";
    }
    // Taps the name, types `typed` as the keyboard would, and lets any bubble fade in.
    void type(const std::string& typed) {
        tapNode(part("nameEditBack"));
        ASSERT_TRUE(popup->isEditing());
        // Checks that the tap gave the keyboard to the popup's own field, since the typing below
        // goes to whichever field is attached.
        ASSERT_EQ(engine::ui::TextField::getAttached(), popup->getNameField());
        engine::ui::TextField* field = engine::ui::TextField::getAttached();
        while (!field->getString().empty()) field->deleteBackward();
        // The old name is gone by now, and the new text arrives in a single insert, so a long or
        // broken name is judged as one piece.
        field->insertText(typed);
        frames(20);
    }

    PopupSettingsMenuMediator* popup = nullptr;
};

TEST_F(SettingsPopup, MusicAndSoundActAtOnceAndAreStored) {
    launch();
    open();
    auto* sound = dynamic_cast<SoundMediator*>(mediator(SoundMediator::NAME()));
    ASSERT_NE(sound, nullptr);
    // Each row pairs a button with its two pictures and two getters, held as member pointers, so
    // one loop can test both switches against the settings and the sound mediator.
    struct Switch {
        const char* button;
        const char* on;
        const char* off;
        bool (Settings::*stored)() const;
        bool (SoundMediator::*applied)() const;
    };
    const Switch switches[] = {
        {"music", "img/music.png", "img/music_off.png", &Settings::isMuteMusic, &SoundMediator::isMuteMusic},
        {"sound", "img/sound.png", "img/sound_off.png", &Settings::isMuteSound, &SoundMediator::isMuteSound},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.button);
        EXPECT_TRUE(iconIs(s.button, s.on));
        // The first tap mutes and the second restores, which relies on both switches starting
        // unmuted, as the icon check above confirms.
        for (bool muted : {true, false}) {
            tapNode(part(s.button));
            EXPECT_EQ((settings()->getSettings()->*s.stored)(), muted);
            EXPECT_EQ((sound->*s.applied)(), muted) << "the sound mediator follows at once";
            // The file is read while the popup is still open, so these switches must be saved at
            // the tap, unlike the rope switch, which is saved when the popup goes.
            EXPECT_EQ((stored()->*s.stored)(), muted) << "the settings file holds it";
            EXPECT_TRUE(iconIs(s.button, muted ? s.off : s.on));
        }
    }
}

TEST_F(SettingsPopup, LanguageStepsThroughTheTablesAndEveryLabelFollows) {
    launch();
    open();
    auto* menu = dynamic_cast<MainMenuMediator*>(mediator(MainMenuMediator::NAME()));
    ASSERT_NE(menu, nullptr);
    // The curtain's play button names its text in the tables: it shows what a screen outside the popup does.
    engine::Node* curtain = mediator("LoadingScreenMediator")->getContent();
    engine::ui::Text* play = nullptr;
    curtain->enumerateChildren("//.+", [&play](engine::Node* node) {
        auto* label = dynamic_cast<engine::ui::Text*>(node);
        // The label is recognised by the text key in its custom property and not by its shown
        // text, which changes with the language.
        if (label && label->getCustomProperty() == "T[ZRK,ui,play]") play = label;
        return play != nullptr;
    });
    ASSERT_NE(play, nullptr);
    // The client starts in English, so three taps give Russian, English and Russian again; the
    // second shows that the cycle wraps round.
    const std::vector<const char*> cycle = {"ru", "en", "ru"};
    const std::string englishTitle = label("title");
    EXPECT_EQ(englishTitle, "Settings");
    EXPECT_TRUE(iconIs("language", "img/lang_en.png"));
    for (const char* code : cycle) {
        SCOPED_TRACE(code);
        tapNode(part("language"));
        EXPECT_EQ(TextUtil::getInstance()->getLanguageCode(), code);
        EXPECT_EQ(stored()->getLanguage(), code);
        // The code is turned into a string for the comparison because comparing two char pointers
        // would compare addresses.
        EXPECT_TRUE(iconIs("language", code == std::string("ru") ? "img/lang_ru.png" : "img/lang_en.png"));
        EXPECT_EQ(label("title"), text("ZRK,ui,settings"));
        EXPECT_EQ(label("musicLabel"), text("ZRK,ui,music"));
        EXPECT_EQ(label("ropeLabel"), text("ZRK,ui,auto_rope"));
        // The title must equal the English one exactly when the language is English. The checks
        // against the table alone would also pass if both languages gave the same text.
        EXPECT_EQ(label("title") == englishTitle, code == std::string("en"));
        EXPECT_EQ(play->getString(), text("ZRK,ui,play"));
    }
}

TEST_F(SettingsPopup, RopeSwitchIsStoredWhenThePopupGoesAndTwoTapsWriteNothing) {
    launch();
    open();
    engine::Node* mark = part("rope_control")->getChildByName("v");
    EXPECT_TRUE(settings()->getSettings()->isAutoRope());
    // Searching backwards from position 0 can match only at the start, so this tests whether the
    // caption begins with "On:".
    EXPECT_TRUE(mark->isVisible());
    // The caption says what the ticked mode does, and changes with it.
    EXPECT_EQ(label("ropeHint").rfind("On:", 0), 0u) << label("ropeHint");
    // With the file removed beforehand, its absence after the popup closes proves that nothing was
    // written in between.
    std::remove(SettingsProxy::filePath().c_str());
    tapNode(part("rope_control"));
    EXPECT_FALSE(settings()->getSettings()->isAutoRope());
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(label("ropeHint").rfind("Off:", 0), 0u) << label("ropeHint");
    tapNode(part("rope_control"));
    EXPECT_TRUE(settings()->getSettings()->isAutoRope());
    EXPECT_EQ(label("ropeHint").rfind("On:", 0), 0u) << label("ropeHint");
    backKey();
    frames(60);
    EXPECT_EQ(mediator(PopupSettingsMenuMediator::NAME()), nullptr);
    EXPECT_FALSE(fileExists()) << "two taps leave the setting as it was and write nothing";

    // The earlier popup is gone, so this fetches the new one. A single tap now leaves the switch
    // different from before, and closing has to write the file.
    open();
    tapNode(part("rope_control"));
    backKey();
    frames(60);
    ASSERT_TRUE(fileExists());
    EXPECT_FALSE(stored()->isAutoRope());
}

TEST_F(SettingsPopup, HelpRestartsTheTourAndTheSignInsAreDisabledOnTheDesktop) {
    launch();
    open();
    for (const char* name : {"fb", "gp"}) EXPECT_FALSE(SpriteButton(part(name)).isEnabled()) << name;
    EXPECT_TRUE(iconIs("fb", "img/fb_off.png"));
    EXPECT_TRUE(iconIs("gp", "img/gp_off.png"));
    // Notifications from launching and opening are dropped, so the counts of one below belong to
    // the help tap.
    recorder->clear();
    tapNode(part("help"));
    EXPECT_EQ(recorder->count("close_all_popup_menu"), 1);
    EXPECT_EQ(recorder->count("run_menu_tutorial"), 1);
}

TEST_F(SettingsPopup, NamesAreCheckedOnScreenAndOnlyGoodOnesAreSent) {
    launch();
    open();
    const std::string before = profile()->getUserData()->getName();
    struct NameCase {
        std::string typed;
        const char* refusal;  // the bubble's text key while typing or at the end, or null
        std::string sent;     // the name asked for with "1281", or "" for none
    };
    // The 17-letter name is one past the longest plain name allowed. Control characters and broken
    // UTF-8 share one refusal, whether it is a byte that can never occur, a sequence cut short or
    // an overlong form. Spaces around a name are cut off, and a name made of spaces alone is
    // blank.
    const NameCase cases[] = {
        {"Zed", nullptr, "Zed"},
        {"Ёжик в тумане", nullptr, "Ёжик в тумане"},
        {"  Pad  ", nullptr, "Pad"},
        {std::string(10000, 'a'), "ZRK,popup,name_long", ""},
        {"abcdefghijklmnopq", "ZRK,popup,name_long", ""},
        {"bell\x07", "ZRK,popup,name_bad", ""},
        {"tab\tname", "ZRK,popup,name_bad", ""},
        {"\xff\xfe", "ZRK,popup,name_bad", ""},
        {"\xc3", "ZRK,popup,name_bad", ""},
        {"\xe0\x80\xaf", "ZRK,popup,name_bad", ""},
        {"     ", "ZRK,popup,name_blank", ""},
        {"", "ZRK,popup,name_blank", ""},
    };
    for (const NameCase& c : cases) {
        // Only the first 20 bytes go into the trace, or the case of 10000 letters would flood the
        // output.
        SCOPED_TRACE(c.typed.substr(0, 20));
        // Cleared for each case, so a count of "1281" is that of this name alone.
        recorder->clear();
        type(c.typed);
        // Return ends the edit (a tap would also take any bubble away).
        Facade::getInstance()->sendNotification("key_press", engine::Integer::create(10));
        frames(20);
        EXPECT_FALSE(popup->isEditing());
        EXPECT_EQ(engine::ui::TextField::getAttached(), nullptr);
        if (c.refusal) EXPECT_TRUE(bubbleShows(text(c.refusal))) << "no refusal shown";
        if (c.sent.empty()) {
            EXPECT_EQ(recorder->count("1281"), 0) << "a refused name is never sent";
            // A refused edit puts the old name back on the label.
            EXPECT_EQ(label("nameLabel"), before);
        } else {
            ASSERT_EQ(recorder->count("1281"), 1);
            auto* asked = dynamic_cast<UserData*>(recorder->last("1281"));
            ASSERT_NE(asked, nullptr);
            // The request carries the trimmed name: "  Pad  " is asked for as "Pad".
            EXPECT_EQ(asked->getName(), c.sent);
            EXPECT_EQ(label("nameLabel"), c.sent);
            auto* shown = dynamic_cast<engine::String*>(recorder->last("update_name"));
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->getString(), c.sent) << "the main menu's label follows";
            // Offline the server never confirms: the profile keeps its name until it does.
            EXPECT_EQ(profile()->getUserData()->getName(), before);
            // Announces the profile, which still has its old name, before the next case; the
            // refused names expect to find that name on the label.
            Facade::getInstance()->sendNotification("updated_user_data");
        }
        // Any bubble goes at the next tap.
        tap({40, 840});  // the window's own corner: the bubble goes, the popup stays
        frames(20);
    }
}

TEST_F(SettingsPopup, ACursorStandsAfterTheNameWhileItIsEdited) {
    launch();
    open();
    // The cursor is a child of the label, so its position is in the label's own coordinates, as is
    // the edge worked out below.
    engine::Node* cursor = part("nameLabel")->getChildByName("cursor");
    ASSERT_NE(cursor, nullptr);
    EXPECT_FALSE(cursor->isVisible());
    type("Ab");
    EXPECT_TRUE(cursor->isVisible());
    auto* name = dynamic_cast<engine::ui::Text*>(part("nameLabel"));
    // The text is centred in its box, so its right end lies half the box plus half the text along.
    // A box 200 wide with text 60 wide gives 100 + 30 = 130. Sizes are read at each call, so the
    // result follows the typing.
    const auto rightEdge = [&] {
        return name->getContentSize().width / 2 + name->getRenderedSize().width / 2;
    };
    EXPECT_NEAR(cursor->getPosition().x, rightEdge(), 4.0f);
    const float before = cursor->getPosition().x;
    popup->getNameField()->insertText("cd");
    // Centred text grows to both sides, so the cursor moves by only half the added width; the
    // margin of 5 still tells a real move from rounding.
    EXPECT_GT(cursor->getPosition().x, before + 5.0f);
    EXPECT_NEAR(cursor->getPosition().x, rightEdge(), 4.0f);
    popup->getNameField()->deleteBackward();
    popup->getNameField()->deleteBackward();
    // Deleting both letters must bring the cursor back to where it stood after "Ab".
    EXPECT_NEAR(cursor->getPosition().x, before, 0.5f);
    Facade::getInstance()->sendNotification("key_press", engine::Integer::create(10));
    EXPECT_FALSE(cursor->isVisible());
}

TEST_F(SettingsPopup, TypingPastTheLabelIsUndoneAndTheBackKeyEndsTheEditFirst) {
    launch();
    open();
    type("W");
    engine::ui::TextField* field = popup->getNameField();
    // Wide letters one by one until the label is full: the one that overflows is undone.
    std::string accepted = "W";
    // Asks whether one more letter would fit before inserting it, so `accepted` ends as the
    // longest run the label can hold. The bound of 40 stops the loop if the label never fills.
    for (int i = 0; i < 40 && popup->fitsNameLabel(accepted + "W"); ++i) {
        field->insertText("W");
        accepted += "W";
    }
    // The label has to be full within the limit on code points; past it, letters would be refused
    // for their number and `accepted` would no longer match the field.
    ASSERT_LE(PlayerName::codePoints(accepted), PlayerName::kMaxCodePoints);
    field->insertText("W");
    frames(20);
    EXPECT_EQ(label("nameLabel"), accepted);
    // The field must be undone along with the label, or the hidden text and the shown name would
    // drift apart.
    EXPECT_EQ(field->getString(), accepted);
    EXPECT_TRUE(bubbleShows(text("ZRK,popup,name_long")));
    // Editing goes on normally after the undo. "W" is a single byte, so dropping one byte drops
    // one letter.
    field->deleteBackward();
    EXPECT_EQ(label("nameLabel"), accepted.substr(0, accepted.size() - 1));

    recorder->clear();
    backKey();
    EXPECT_FALSE(popup->isEditing());
    EXPECT_EQ(recorder->count("close_all_popup_menu"), 0) << "the first back key only ends the edit";
    // Ending the edit with the back key submits the name just as Return does; the second press is
    // the one that closes the popup.
    EXPECT_EQ(recorder->count("1281"), 1);
    backKey();
    frames(60);
    EXPECT_EQ(mediator(PopupSettingsMenuMediator::NAME()), nullptr);
}

TEST(PlayerNameRules, Table) {
    using P = PlayerName::Problem;
    // Length is counted in code points: "Анна-Мария" is 19 bytes but 10 code points and passes,
    // while 17 letters are one too many. That is not the only limit, as 13 emoji, 13 code points
    // in 52 bytes, are too long as well. The row starting with \xf4\x90 encodes a value just past
    // U+10FFFF, the end of Unicode.
    const std::pair<std::string, P> cases[] = {
        {"Ann", P::None},
        {"Анна-Мария", P::None},
        {"", P::Blank},
        {"   ", P::Blank},
        {std::string(16, 'x'), P::None},
        {std::string(17, 'x'), P::TooLong},
        {"\xf0\x9f\x98\x80", P::None},                                 // one emoji, four bytes
        {[] { std::string s; for (int i = 0; i < 13; ++i) s += "\xf0\x9f\x98\x80"; return s; }(), P::TooLong},
        {"a\nb", P::ControlCharacter},
        {"a\x7f", P::ControlCharacter},
        {"a\xc2\x85", P::ControlCharacter},  // NEL, a C1 control
        {"\xed\xa0\x80", P::InvalidText},    // a surrogate
        {"\xc0\xaf", P::InvalidText},        // overlong
        {"\xf4\x90\x80\x80", P::InvalidText},
        {"abc\xe2\x82", P::InvalidText},     // cut short
    };
    for (const auto& [name, problem] : cases) EXPECT_EQ(PlayerName::checkFinal(name), problem) << name;
    // The check while typing differs from the final one here: an empty name is Blank at the end
    // but allowed on the way, since a field is often emptied before a new name is typed.
    EXPECT_EQ(PlayerName::checkTyped(""), P::None) << "an empty field while typing is fine";
    // Spaces are cut only at the two ends; the one inside the name stays.
    EXPECT_EQ(PlayerName::trimmed("  a b  "), "a b");
}

}  // namespace
