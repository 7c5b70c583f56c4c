#include <gtest/gtest.h>

#include <string>

#include "UiFixture.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"

using namespace engine;

namespace {

using AtlasTest = UiFixture;

// The check does not stop at the first failure, so one run lists each name that has no frame.
TEST_F(AtlasTest, PackageAtlasesHoldEveryFrameTheGameNames) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    // Frames named by the screens, the inventory, the settings and the level world.
    for (const char* name :
         {"img/star_dark.png", "img/skin_0.png",       "img/skin_12.png",      "img/skin_105.png",
          "img/skin_210.png",  "img/skin_305.png",     "img/enemy_0.png",      "img/music.png",
          "img/music_off.png", "img/sound.png",        "img/sound_off.png",    "img/fb.png",
          "img/fb_off.png",    "img/gp.png",           "img/gp_off.png",       "img/lang_en.png",
          "img/lang_ru.png",   "img/back_points1.png", "img/back_points4.png", "img/random.png",
          "img/noise.png",     "img/target.png",       "img/finish_ring.png",  "img/portal.png",
          "img/back_menu.png"})
        EXPECT_NE(cache->getSpriteFrameByName(name), nullptr) << name;
}

// A frame's size in points is its size in pixels divided by the content scale: 88 / 1 for the HD
// sheet and 176 / 2 for the FHD one. A sprite made from the frame must take the points, or it
// would double in size.
TEST_F(AtlasTest, FrameSizesAreInPointsAtBothResolutions) {
    SpriteFrame* hd = SpriteFrameCache::getInstance()->getSpriteFrameByName("img/music.png");
    ASSERT_NE(hd, nullptr);
    EXPECT_EQ(hd->getRectInPixels().size, Size(88, 88));
    EXPECT_EQ(hd->getOriginalSize(), Size(88, 88));

    // The FHD sheet has twice the pixels; with the FHD content scale the frame keeps its size in points.
    Director::getInstance()->setContentScaleFactor(2.0f);
    // Both sheets use the same frame names, so after this load the name leads to the FHD frame.
    // The scale is set before the load and before any size is read.
    ASSERT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("../FHD/ui.plist"));
    SpriteFrame* fhd = SpriteFrameCache::getInstance()->getSpriteFrameByName("img/music.png");
    EXPECT_EQ(fhd->getRectInPixels().size, Size(176, 176));
    EXPECT_EQ(fhd->getOriginalSize(), Size(88, 88));
    Sprite* sprite = Sprite::createWithSpriteFrameName("img/music.png");
    EXPECT_EQ(sprite->getContentSize(), Size(88, 88));
    // Back to the HD frames for the other tests.
    Director::getInstance()->setContentScaleFactor(1.0f);
    // Resetting the scale alone is not enough: a 176 pixel frame left in the cache would not
    // measure 88 points at scale 1.
    SpriteFrameCache::getInstance()->removeSpriteFrames();
}

TEST_F(AtlasTest, FramesLieInsideTheirSheetAndDoNotOverlap) {
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    std::vector<std::string> names = cache->getSpriteFrameNames();
    // Guards against a nearly empty cache, with which the loops below would pass without checking
    // much.
    ASSERT_GT(names.size(), 100u);
    for (size_t i = 0; i < names.size(); ++i) {
        SpriteFrame* a = cache->getSpriteFrameByName(names[i]);
        const Rect& r = a->getRectInPixels();
        EXPECT_LE(r.getMaxX(), a->getTexture()->getPixelsWide()) << names[i];
        EXPECT_LE(r.getMaxY(), a->getTexture()->getPixelsHigh()) << names[i];
        // Starting at i + 1 compares each pair once and keeps a frame from being compared with
        // itself.
        for (size_t j = i + 1; j < names.size(); ++j) {
            SpriteFrame* b = cache->getSpriteFrameByName(names[j]);
            // Frames of different sheets may have the same coordinates.
            if (a->getTexture() != b->getTexture()) continue;
            const Rect& s = b->getRectInPixels();
            // Frames may touch: one ending at x = 10 and another starting at x = 10 count as
            // apart, since the maximum edge lies just past the last pixel.
            bool apart = r.getMaxX() <= s.getMinX() || s.getMaxX() <= r.getMinX() ||
                         r.getMaxY() <= s.getMinY() || s.getMaxY() <= r.getMinY();
            EXPECT_TRUE(apart) << names[i] << " overlaps " << names[j];
        }
    }
}

TEST_F(AtlasTest, ArtIsNotBlank) {
    // The hero's skin is drawn: its centre pixel is opaque, its corner transparent.
    SpriteFrame* frame = SpriteFrameCache::getInstance()->getSpriteFrameByName("img/skin_0.png");
    ASSERT_NE(frame, nullptr);
    const Texture2D* texture = frame->getTexture();
    const Rect& r = frame->getRectInPixels();
    auto alphaAt = [&](int x, int y) {
        // Pixels are stored row by row, four bytes each, with alpha last. In a sheet 100 wide,
        // pixel (2, 1) has its alpha at (1 * 100 + 2) * 4 + 3 = 411.
        return texture->getPixels()[(static_cast<size_t>(y) * texture->getPixelsWide() + x) * 4 + 3];
    };
    EXPECT_EQ(alphaAt(static_cast<int>(r.getMidX()), static_cast<int>(r.getMidY())), 255);
    EXPECT_EQ(alphaAt(static_cast<int>(r.getMinX()), static_cast<int>(r.getMinY())), 0);
}

// An atlas text that must be refused as a whole, and a fragment of the message that must be logged
// for it.
struct BadAtlas {
    const char* text;
    const char* problem;
};

class BadAtlasTest : public UiFixture, public ::testing::WithParamInterface<BadAtlas> {};

TEST_P(BadAtlasTest, IsRefusedWithALineNamingTheFile) {
    // The count before and after shows that a refused atlas leaves no frames behind.
    size_t before = SpriteFrameCache::getInstance()->getSpriteFrameNames().size();
    std::string path = std::string(PENDULA_PACKAGE_DIR) + "/HD/broken.plist";
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithText(GetParam().text, path));
    EXPECT_TRUE(logged({"broken.plist", GetParam().problem}));
    EXPECT_EQ(SpriteFrameCache::getInstance()->getSpriteFrameNames().size(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAtlasTest,
    ::testing::Values(
        BadAtlas{"{\"format\": 1, \"texture\": ", "not valid JSON"}, BadAtlas{"[1, 2]", "not an object"},
        BadAtlas{"{\"format\": 2, \"texture\": \"ui.png\", \"frames\": {}}", "format"},
        BadAtlas{"{\"format\": 1, \"frames\": {}}", "texture"},
        BadAtlas{"{\"format\": 1, \"texture\": \"ui.png\", \"frames\": []}", "frames"},
        BadAtlas{"{\"format\": 1, \"texture\": \"missing.png\", \"frames\": {}}", "cannot be loaded"},
        BadAtlas{"{\"format\": 1, \"texture\": \"../../secret.png\", \"frames\": {}}", "next to the atlas"},
        BadAtlas{"{\"format\": 1, \"texture\": \"/etc/passwd\", \"frames\": {}}", "next to the atlas"}));

TEST_F(AtlasTest, BadFramesAreSkippedOneByOne) {
    std::string path = std::string(PENDULA_PACKAGE_DIR) + "/HD/partial.plist";
    const char* text = R"({"format": 1, "texture": "ui.png", "frames": {
        "test/good.png": {"rect": [0, 0, 10, 10]},
        "test/outside.png": {"rect": [100000, 0, 10, 10]},
        "test/negative.png": {"rect": [-1, 0, 10, 10]},
        "test/empty.png": {"rect": [0, 0, 0, 10]},
        "test/short.png": {"rect": [0, 0, 10]},
        "test/words.png": {"rect": "0 0 10 10"}}})";
    EXPECT_TRUE(SpriteFrameCache::getInstance()->addSpriteFramesWithText(text, path));
    SpriteFrameCache* cache = SpriteFrameCache::getInstance();
    EXPECT_NE(cache->getSpriteFrameByName("test/good.png"), nullptr);
    for (const char* bad :
         {"test/outside.png", "test/negative.png", "test/empty.png", "test/short.png", "test/words.png"}) {
        EXPECT_EQ(cache->getSpriteFrameByName(bad), nullptr) << bad;
        EXPECT_TRUE(logged({"partial.plist", bad, "skipped"})) << bad;
    }
}

TEST_F(AtlasTest, MissingAtlasFileIsReported) {
    EXPECT_FALSE(SpriteFrameCache::getInstance()->addSpriteFramesWithFile("nothing_here.plist"));
    EXPECT_TRUE(logged({"nothing_here.plist", "not found"}));
}

// An unknown name gives null, not an empty sprite, so callers have to check the result before
// using it.
TEST_F(AtlasTest, SpriteOfUnknownFrameIsNull) {
    EXPECT_EQ(Sprite::createWithSpriteFrameName("img/no_such_frame.png"), nullptr);
    EXPECT_TRUE(logged({"img/no_such_frame.png"}));
}

}  // namespace
