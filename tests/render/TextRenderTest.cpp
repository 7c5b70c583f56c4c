/*
 * Renders one label at a time in the middle of a 640 by 960 frame and judges it by its pixels,
 * since exact glyph shapes are not compared. Placement tests reduce the frame to the bounding box
 * of its bright pixels and hold that against the measured or assigned size. Effect tests count
 * pixels of a given colour in a band around the label.
 */
#include <gtest/gtest.h>

#include "engine/scene/Scene.h"
#include "engine/ui/Text.h"
#include "tests/render/RenderFixture.h"

using namespace engine;

namespace {

bool lit(const Color4B& c) {
    return c.r > 128 || c.g > 128 || c.b > 128;
}

// The bounding box of the lit pixels of a frame.
struct Box {
    // Starts inside out so that the first lit pixel sets all four edges. If nothing is lit, x1
    // stays -1, which the tests check before trusting the other edges. The bounds are inclusive.
    int x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
};

Box litBox(const Frame& frame) {
    Box box;
    for (int y = 0; y < 960; ++y)
        for (int x = 0; x < 640; ++x)
            if (lit(frame.at(x, y))) {
                box.x0 = std::min(box.x0, x);
                box.y0 = std::min(box.y0, y);
                box.x1 = std::max(box.x1, x);
                box.y1 = std::max(box.y1, y);
            }
    return box;
}

class TextRender : public RenderTest {
protected:
    ui::Text* label(const std::string& text, float size) {
        ui::Text* t = ui::Text::create(text, kFont, size);
        t->setPosition(320, 480);
        return t;
    }
};

TEST_F(TextRender, ALabelLightsItsTextRegionAndNothingOutside) {
    Scene* scene = Scene::create();
    ui::Text* text = label("Pendula", 48);
    scene->addChild(text);
    Frame frame = render(scene);

    Size size = text->getContentSize();
    ASSERT_GT(size.width, 100);
    Box box = litBox(frame);
    ASSERT_GE(box.x1, 0) << "nothing was drawn";
    EXPECT_GE(box.x0, 320 - size.width / 2 - 1);
    EXPECT_LE(box.x1, 320 + size.width / 2 + 1);
    EXPECT_GE(box.y0, 480 - size.height / 2 - 1);
    EXPECT_LE(box.y1, 480 + size.height / 2 + 1);
    EXPECT_GT(box.x1 - box.x0, size.width * 0.8) << "the glyphs span most of the measured width";
    // The box includes its last column and row while count stops before its upper bounds, hence
    // the + 1.
    int white = frame.count(box.x0, box.y0, box.x1 + 1, box.y1 + 1,
                            [](const Color4B& c) { return c.r > 200 && c.g > 200 && c.b > 200; });
    EXPECT_GT(white, 300) << "the letters are solid white";
}

struct AlignCase {
    const char* name;
    TextHAlign align;
    int expectedLeft;  // where the short line starts, within a few points
};

class TextAlignment : public TextRender, public ::testing::WithParamInterface<AlignCase> {};

TEST_P(TextAlignment, LinesArePlacedInTheBoxAsAligned) {
    Scene* scene = Scene::create();
    ui::Text* text = label("I", 40);
    text->setTextHorizontalAlignment(GetParam().align);
    // The box is made much wider than the single letter, leaving room for the alignment to move
    // it.
    text->setContentSize(Size(400, 60));
    scene->addChild(text);
    Box box = litBox(render(scene));
    ASSERT_GE(box.x1, 0);
    EXPECT_NEAR(box.x0, GetParam().expectedLeft, 12);
}

// A 400 wide box centred on 320 spans x 120 to 520, so a left-aligned letter starts near 120 and a
// right-aligned one ends near 520. The expected values are at least 192 apart, so the tolerance of
// 12 cannot confuse two alignments.
INSTANTIATE_TEST_SUITE_P(Alignments, TextAlignment,
                         ::testing::Values(AlignCase{"Left", TextHAlign::Left, 125},
                                           AlignCase{"Center", TextHAlign::Center, 318},
                                           AlignCase{"Right", TextHAlign::Right, 510}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TextRender, OutlineAndGlowReachBeyondThePlainLetters) {
    // Each call builds a fresh scene, so no effect carries over. The call without effects must
    // count 0 of both colours, which shows that later counts come from the effect alone.
    auto litCount = [&](bool outline, bool glow) {
        Scene* scene = Scene::create();
        ui::Text* text = label("Glow", 48);
        text->setTextColor(Color4B(0, 0, 0, 255));  // the letters themselves are black: only effects light up
        if (outline) text->enableOutline(Color4B(255, 0, 0, 255), 3);
        if (glow) text->enableGlow(Color4B(0, 255, 0, 255));
        scene->addChild(text);
        Frame frame = render(scene);
        int red = frame.count(0, 380, 640, 580, [](const Color4B& c) { return c.r > 128 && c.g < 64; });
        int green = frame.count(0, 380, 640, 580, [](const Color4B& c) { return c.g > 40 && c.r < 64; });
        return std::make_pair(red, green);
    };
    EXPECT_EQ(litCount(false, false), std::make_pair(0, 0));
    EXPECT_GT(litCount(true, false).first, 200) << "a red outline";
    EXPECT_GT(litCount(false, true).second, 200) << "a green glow";
}

TEST_F(TextRender, AGreyLabelHasNoColourLeft) {
    Scene* scene = Scene::create();
    ui::Text* text = label("Grey", 48);
    text->setTextColor(Color4B(255, 40, 40, 255));
    text->setGray(true);
    scene->addChild(text);
    Frame frame = render(scene);
    int coloured = frame.count(0, 400, 640, 560, [](const Color4B& c) { return std::abs(c.r - c.g) > 6; });
    // Guards the colour check: an empty frame would also have no coloured pixels.
    int drawn = frame.count(0, 400, 640, 560, [](const Color4B& c) { return c.r > 40; });
    EXPECT_GT(drawn, 200);
    EXPECT_EQ(coloured, 0);
}

}  // namespace
