#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "tests/PoolDrain.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SpriteFrame.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/Texture2D.h"
#include "engine/scene/TextureCache.h"

using namespace engine;

namespace {

void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A 2 × 1 image (red, blue) in the plain PPM form stb reads, beside an atlas of one frame on it.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::getInstance()->setResourceRoot(dir.path());
        FileUtils::getInstance()->setSearchPaths({});
        write(dir / "sheet.ppm", std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6));
        write(dir / "sheet.plist",
              R"({"format": 1, "texture": "sheet.ppm", "frames": {"dot": {"rect": [1, 0, 1, 1]}}})");
    }
    void TearDown() override {
        SpriteFrameCache::getInstance()->removeSpriteFrames();
        TextureCache::getInstance()->removeAllTextures();
    }
    TempDir dir;
};

TEST_F(TextureCacheTest, APreloadedAtlasTextureIsTakenByTheAtlasLoad) {
    SpriteFrameCache* frames = SpriteFrameCache::getInstance();
    frames->preloadTexture("sheet.plist");
    frames->preloadTexture("sheet.plist");  // started once
    EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 1u);
    ASSERT_TRUE(frames->addSpriteFramesWithFile("sheet.plist"));
    EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 0u);
    SpriteFrame* dot = frames->getSpriteFrameByName("dot");
    ASSERT_NE(dot, nullptr);
    Texture2D* texture = dot->getTexture();
    ASSERT_EQ(texture->getPixelsWide(), 2);
    ASSERT_EQ(texture->getPixelsHigh(), 1);
    EXPECT_EQ(texture->getPixels(), (std::vector<uint8_t>{255, 0, 0, 255, 0, 0, 255, 255}));
    EXPECT_EQ(texture->getPath(), dir / "sheet.ppm");
    // Loaded once: preloading it again starts nothing.
    frames->preloadTexture("sheet.plist");
    EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 0u);
}

TEST_F(TextureCacheTest, AtlasesThatCannotBePreloadedStartNothing) {
    write(dir / "broken.plist", "{\"format\": 1, \"texture\": ");
    write(dir / "outside.plist", R"({"format": 1, "texture": "../sheet.ppm", "frames": {}})");
    write(dir / "absolute.plist", R"({"format": 1, "texture": "/etc/passwd", "frames": {}})");
    write(dir / "missing.plist", R"({"format": 1, "texture": "none.ppm", "frames": {}})");
    for (const char* atlas : {"nothing.plist", "broken.plist", "outside.plist", "absolute.plist", "missing.plist"}) {
        SpriteFrameCache::getInstance()->preloadTexture(atlas);
        EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 0u) << atlas;
    }
}

TEST_F(TextureCacheTest, APreloadedFileThatIsNoImageGivesNoTexture) {
    write(dir / "noise.ppm", "not an image");
    TextureCache* cache = TextureCache::getInstance();
    cache->preloadImage("noise.ppm");
    EXPECT_EQ(cache->pendingPreloads(), 1u);
    EXPECT_EQ(cache->addImage("noise.ppm"), nullptr);
    EXPECT_EQ(cache->pendingPreloads(), 0u);
    // Preloads nobody takes are dropped with the cache's textures.
    cache->preloadImage("sheet.ppm");
    cache->removeAllTextures();
    EXPECT_EQ(cache->pendingPreloads(), 0u);
}

}  // namespace
