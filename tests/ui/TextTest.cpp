/*
 * Compares the sizes and line breaks of Text labels with widths that SDL_ttf gives for the same
 * font file, and checks the editing rules of TextField. The label tests create a label, change one
 * setting and read the measurements straight back, without running a frame. The helper that asks
 * SDL_ttf opens the font on its own, so the expected widths do not pass through the engine's
 * measuring code. The text field tests depend on one shared state, the field that is currently
 * attached to the keyboard.
 */
#include <gtest/gtest.h>

#include <SDL_ttf.h>

#include <string>

#include "UiFixture.h"
#include "engine/ui/Text.h"
#include "engine/ui/TextField.h"
#include "engine/ui/TextMetrics.h"

using namespace engine;
using namespace engine::ui;

namespace {

class TextTest : public UiFixture {
protected:
    // The width SDL_ttf itself gives for `text` in DejaVu Sans at `size`.
    static int ttfWidth(const std::string& text, int size) {
        // The engine may already have started SDL_ttf, so it is started here only when it is not
        // running.
        if (!TTF_WasInit()) TTF_Init();
        // SDL_ttf opens the file itself and knows nothing of the engine's search paths, so it gets
        // the full path.
        std::string path = std::string(PENDULA_PACKAGE_DIR) + "/fonts/DejaVuSans.ttf";
        TTF_Font* font = TTF_OpenFont(path.c_str(), size);
        int w = 0, h = 0;
        TTF_SizeUTF8(font, text.c_str(), &w, &h);
        TTF_CloseFont(font);
        return w;
    }
};

TEST_F(TextTest, OneLineIsMeasuredWithTheRealFont) {
    Text* label = Text::create("Rope swinging", Text::kDefaultFont, 24);
    EXPECT_EQ(label->getLineCount(), 1u);
    // Compared without a tolerance: the label has to give SDL_ttf's whole-pixel width unchanged.
    EXPECT_EQ(label->getRenderedSize().width, ttfWidth("Rope swinging", 24));
    // With no maximum width set, the content size follows the text.
    EXPECT_EQ(label->getContentSize(), label->getRenderedSize());
    EXPECT_EQ(label->getRenderedSize().height, label->getLineHeight());
    // Wider text, wider label; a larger size, a taller line.
    EXPECT_GT(Text::create("Rope swinging race")->getRenderedSize().width, label->getRenderedSize().width);
    EXPECT_GT(Text::create("Rope", Text::kDefaultFont, 40)->getLineHeight(), label->getLineHeight());
    // An empty log shows that the real font was found, since a missing one is estimated and
    // logged. The message after << is evaluated only on failure, so front() is not called on an
    // empty list.
    EXPECT_TRUE(logs.empty()) << logs.front();
}

TEST_F(TextTest, CyrillicIsMeasuredToo) {
    Text* label = Text::create("Маятник", Text::kDefaultFont, 24);
    EXPECT_EQ(label->getRenderedSize().width, ttfWidth("Маятник", 24));
    // Guards the comparison above, which would also hold if both sides measured nothing.
    EXPECT_GT(label->getRenderedSize().width, 50);
}

// A maxWidth of 0 means no limit, so the text then breaks at its newlines alone.
struct Wrap {
    const char* text;
    float maxWidth;
    std::vector<std::string> lines;
};

class WrapTest : public TextTest, public ::testing::WithParamInterface<Wrap> {};

TEST_P(WrapTest, BreaksAtWordsToTheMaximumWidth) {
    const Wrap& c = GetParam();
    Text* label = Text::create(c.text, Text::kDefaultFont, 24);
    label->setMaxWidth(c.maxWidth);
    // With a limit of 110, "one" and "two" take 45 + 44 = 89 plus a space and share a line, while
    // adding the 61 of "three" would pass the limit. With 70 not even the first two fit together.
    EXPECT_EQ(label->getLines(), c.lines);
    EXPECT_EQ(label->getLineCount(), c.lines.size());
    // An empty line between two newlines counts with its full height, and so does the single line
    // of an empty text.
    EXPECT_FLOAT_EQ(label->getRenderedSize().height, c.lines.size() * label->getLineHeight());
    if (c.maxWidth > 0) {
        // The content width is the limit itself, not the width of the longest line.
        EXPECT_EQ(label->getContentSize().width, c.maxWidth);
    }
}

// Word widths at 24 points: "one" 45, "two" 44, "three" 61 (DejaVu Sans).
INSTANTIATE_TEST_SUITE_P(
    Cases, WrapTest,
    ::testing::Values(
        Wrap{"one two three", 0, {"one two three"}}, Wrap{"one two three", 1000, {"one two three"}},
        Wrap{"one two three", 110, {"one two", "three"}}, Wrap{"one two three", 70, {"one", "two", "three"}},
        Wrap{"one\ntwo three", 1000, {"one", "two three"}}, Wrap{"one\n\ntwo", 0, {"one", "", "two"}},
        Wrap{"onetwothree", 50, {"onetwothree"}},  // a word wider than the limit stays whole
        Wrap{"", 100, {""}}));

TEST_F(TextTest, AWordWiderThanTheLimitStaysOnOneWiderLine) {
    // The settings popup's name check: one line wider than the set width means "too long".
    Text* label = Text::create("Averyveryverylongname", Text::kDefaultFont, 24);
    label->setMaxWidth(100);
    EXPECT_EQ(label->getLineCount(), 1u);
    // Here the two sizes part: the rendered width tells how wide the word really is, the content
    // width stays at the limit. A check for text that is too long has to read the rendered one.
    EXPECT_GT(label->getRenderedSize().width, 100);
    EXPECT_EQ(label->getContentSize().width, 100);
}

TEST_F(TextTest, OutlineAddsToTheRenderedSizeAndEmptyTextHasNoWidth) {
    Text* plain = Text::create("Gold", Text::kDefaultFont, 30);
    Text* outlined = Text::create("Gold", Text::kDefaultFont, 30);
    outlined->enableOutline(Color4B(0, 0, 0, 255), 3);
    // An outline of 3 is added on both sides, so width and height each grow by 6.
    EXPECT_EQ(outlined->getRenderedSize().width, plain->getRenderedSize().width + 6);
    EXPECT_EQ(outlined->getRenderedSize().height, plain->getRenderedSize().height + 6);
    outlined->disableEffect();
    EXPECT_EQ(outlined->getRenderedSize(), plain->getRenderedSize());
    plain->setString("");
    EXPECT_EQ(plain->getRenderedSize().width, 0);
}

TEST_F(TextTest, MissingFontIsEstimatedAndLoggedOnce) {
    // Both labels ask for the same missing file, so a log line for each label would make the count
    // below 2.
    Text* a = Text::create("abc", "fonts/Nope.ttf", 20);
    Text* b = Text::create("abcdef", "fonts/Nope.ttf", 20);
    EXPECT_GT(a->getRenderedSize().width, 0);
    EXPECT_GT(b->getRenderedSize().width, a->getRenderedSize().width);
    int lines = 0;
    // The comparison adds one for each log line that names the file.
    for (const auto& line : logs) lines += line.find("fonts/Nope.ttf") != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(TextTest, TextFieldTakesTypingOnlyWhileAttached) {
    TextField* field = TextField::create("name", Text::kDefaultFont, 24);
    // The limit counts characters, not bytes: "Анnab" is five characters but seven bytes in UTF-8.
    field->setMaxLength(5);
    std::vector<TextFieldEvent> events;
    field->addEventListener([&](Ref*, TextFieldEvent e) { events.push_back(e); });
    field->attachWithIME();
    EXPECT_EQ(TextField::getAttached(), field);
    field->insertText("Ан");
    field->insertText("nabelle");  // cut to the limit of five characters
    EXPECT_EQ(field->getString(), "Анnab");
    field->insertText("x");  // full: nothing to insert, no event
    // These three calls remove "b", "a" and "n", one byte each.
    field->deleteBackward();
    field->deleteBackward();
    field->deleteBackward();
    EXPECT_EQ(field->getString(), "Ан");
    field->deleteBackward();  // removes a whole two-byte letter
    EXPECT_EQ(field->getString(), "А");
    field->insertText("\n");  // return ends the editing
    EXPECT_EQ(TextField::getAttached(), nullptr);
    using E = TextFieldEvent;
    // Of the five inserts two are reported: the "x" did not fit and the line break ends the
    // editing instead of being inserted. The four deletions are reported one by one.
    EXPECT_EQ(events,
              (std::vector<E>{E::AttachWithIME, E::InsertText, E::InsertText, E::DeleteBackward,
                              E::DeleteBackward, E::DeleteBackward, E::DeleteBackward, E::DetachWithIME}));
    // A second field takes the keyboard from the first.
    TextField* other = TextField::create();
    field->attachWithIME();
    other->attachWithIME();
    EXPECT_EQ(TextField::getAttached(), other);
    // Only the first field writes to this list, so the last entry is its own detachment.
    EXPECT_EQ(events.back(), E::DetachWithIME);
    // The attached field is shared state, so it is given up here and not left to the next test.
    other->detachWithIME();
}

}  // namespace
