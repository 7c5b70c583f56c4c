// A sample layout loaded from its file with the package's HD atlases, drawn for real and checked by pixels:
// a tinted sprite at its place, a label's text region, a glowing sprite's halo, and a greyed button.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/app/Director.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "game/effects/ShaderHelper.h"
#include "game/screens/widgets/SpriteButton.h"
#include "tests/render/RenderFixture.h"

using namespace engine;

namespace {

// Reads sprites and fonts from the package but the effect shaders from the content sources, so
// both directories have to be reachable at once.
class LayoutScreenshot : public RenderTest {
protected:
    void SetUp() override {
        // The base sets the resource root to the content sources, so it has to run before the root
        // is changed to the package below. The search paths must also be in place before the
        // atlases, which are given by bare file name.
        RenderTest::SetUp();
        FileUtils* files = FileUtils::getInstance();
        files->setResourceRoot(PENDULA_PACKAGE_DIR);
        files->setSearchPaths({"HD/", "fonts"});
        for (const char* atlas : {"game.plist", "ui.plist"})
            ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas)) << atlas;
        files->addSearchPath(PENDULA_CONTENT_DIR);  // the effect shaders
    }
    // `FileUtils` is shared by the whole process, so the search paths are cleared to keep them
    // from reaching the next test.
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        FileUtils::getInstance()->setSearchPaths({});
        RenderTest::TearDown();
    }

    // The sample layout in a fresh scene; `prepare` changes it before the frame is drawn.
    template <typename Prepare>
    Frame shoot(Prepare prepare) {
        Node* layout = ui::LayoutLoader::createNode(PENDULA_LAYOUT_FIXTURE);
        // Not fatal, because this function returns a value. If loading fails, an empty scene is
        // drawn and `prepare` is not called, so it never receives null.
        EXPECT_NE(layout, nullptr);
        Scene* scene = Scene::create();
        if (layout) {
            scene->addChild(layout);
            prepare(layout);
        }
        return render(scene);
    }
    // The "//" prefix searches at any depth. The first match ends the walk, and the result is null
    // if no node has the name.
    static Node* find(Node* root, const std::string& name) {
        Node* found = nullptr;
        root->enumerateChildren("//" + name, [&](Node* n) {
            found = n;
            return true;
        });
        return found;
    }
};

TEST_F(LayoutScreenshot, TheTintedSpriteIsRedAtItsPlace) {
    Frame frame = shoot([](Node*) {});
    // 8 × 10 = 80 points centred on (120, 820) cover x 80 to 160 and y 780 to 860. The edge sample
    // (148, 792) is inside, and the outside one at x = 168 is 8 points past the border.
    Color4B centre = frame.at(120, 820), edge = frame.at(120 + 28, 820 - 28),
            outside = frame.at(120 + 48, 820);
    EXPECT_GT(centre.r, 240);
    EXPECT_LT(centre.g + centre.b, 20);
    EXPECT_GT(edge.r, 240) << "the 8-point frame scaled 10 times covers 80 points";
    EXPECT_LT(outside.r, 20);
}

TEST_F(LayoutScreenshot, TheLabelLightsItsTextRegion) {
    Size size;
    // The label's size is taken from the loaded layout, so the region follows the font's real
    // measurements.
    Frame frame = shoot([&](Node* root) { size = find(root, "title")->getContentSize(); });
    ASSERT_GT(size.width, 100);
    int x0 = int(320 - size.width / 2), x1 = int(320 + size.width / 2);
    int y0 = int(640 - size.height / 2), y1 = int(640 + size.height / 2);
    auto white = [](const Color4B& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    EXPECT_GT(frame.count(x0, y0, x1, y1, white), 400);
    // A strip 38 pixels wide. The 2-pixel gap to the label allows for rounding of its edges.
    EXPECT_EQ(frame.count(x0 - 40, y0, x0 - 2, y1, white), 0) << "nothing left of the label";
    EXPECT_EQ(frame.count(x1 + 2, y0, x1 + 40, y1, white), 0) << "nothing right of it";
}

TEST_F(LayoutScreenshot, TheGlowingSpriteHasAHaloWhereThePictureWasClear) {
    const Color4F purple(0.6117647f, 0.14901961f, 1, 1);
    Frame plain = shoot([](Node*) {});
    Frame glowing = shoot(
        [&](Node* root) { ShaderHelper::getInstance()->glowSprite(find(root, "glowing"), purple, 4, 0.9f); });
    int halo = 0, changedPicture = 0;
    // Compares the two frames pixel by pixel in a 120 × 120 box around the sprite. A pixel that
    // was almost black counts as halo if it is now clearly violet; one that was already lit counts
    // as changed if its green moved by more than 40. Up to 49 changed pixels are accepted, which
    // leaves room for blending along the ring's edges.
    for (int y = 820 - 60; y < 820 + 60; ++y)
        for (int x = 480 - 60; x < 480 + 60; ++x) {
            Color4B before = plain.at(x, y), after = glowing.at(x, y);
            bool wasClear = before.r + before.g + before.b < 10;
            if (wasClear && after.b > 40 && after.b > after.g * 2) ++halo;
            if (!wasClear && std::abs(after.g - before.g) > 40) ++changedPicture;
        }
    EXPECT_GT(halo, 200) << "violet pixels around the ring where it drew nothing";
    EXPECT_LT(changedPicture, 50) << "the ring itself looks the same";
}

TEST_F(LayoutScreenshot, ADisabledSpriteButtonIsGrey) {
    Frame enabled = shoot([](Node*) {});
    // The `SpriteButton` is a temporary that is gone before the frame is drawn, so the disabled
    // look has to be kept in the node itself.
    Frame disabled = shoot([&](Node* root) { SpriteButton(find(root, "button")).setEnabled(false); });
    Color4B green = enabled.at(320, 285), grey = disabled.at(320, 285);
    EXPECT_GT(green.g, green.r + 60) << "the enabled button is green";
    EXPECT_NEAR(grey.r, grey.g, 3);
    EXPECT_NEAR(grey.g, grey.b, 3);
    // The background is black and would pass the two grey checks above, so a minimum brightness is
    // needed too.
    EXPECT_GT(grey.g, 40) << "greyed, not hidden";
}

}  // namespace
