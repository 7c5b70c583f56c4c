/*
 * Checks how atlas images are preloaded, handed over to the texture cache and decoded. A preload
 * stays pending until a load takes it or the cache is emptied, and the tests follow it through
 * `pendingPreloads`. The cache tests work on small files in a temporary resource root and share
 * the singleton caches, which are emptied after each test. The decoding test needs neither files
 * nor caches: it builds image bytes in memory, damages some of them and passes them straight to
 * the decoder.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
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

// The unnamed stream closes at the end of the statement, so the file is complete when the caller
// goes on.
void write(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// A 2 × 1 image (red, blue) in the plain PPM form stb reads, beside an atlas of one frame on it.
class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        FileUtils::getInstance()->setResourceRoot(dir.path());
        FileUtils::getInstance()->setSearchPaths({});
        // The length 6 is given because the pixel bytes contain zeros, and a plain C string would
        // end at the first of them.
        write(dir / "sheet.ppm", std::string("P6\n2 1\n255\n") + std::string("\xff\x00\x00\x00\x00\xff", 6));
        write(dir / "sheet.plist",
              R"({"format": 1, "texture": "sheet.ppm", "frames": {"dot": {"rect": [1, 0, 1, 1]}}})");
    }
    // Both caches outlive the test. A texture left in place would make the next test's preload of
    // the same name start nothing.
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
    // Two calls for the same atlas leave one preload pending.
    EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 1u);
    ASSERT_TRUE(frames->addSpriteFramesWithFile("sheet.plist"));
    // The atlas load takes over the pending image, which brings the count back to zero.
    EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 0u);
    SpriteFrame* dot = frames->getSpriteFrameByName("dot");
    ASSERT_NE(dot, nullptr);
    Texture2D* texture = dot->getTexture();
    ASSERT_EQ(texture->getPixelsWide(), 2);
    ASSERT_EQ(texture->getPixelsHigh(), 1);
    // The texture holds the whole sheet and not just the frame's pixel. The file's three bytes per
    // pixel become four, with an alpha of 255.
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
    // Each atlas fails for its own reason: no such file, JSON cut off, a path leaving the root, an
    // absolute path, and an image that does not exist.
    for (const char* atlas : {"nothing.plist", "broken.plist", "outside.plist", "absolute.plist", "missing.plist"}) {
        SpriteFrameCache::getInstance()->preloadTexture(atlas);
        EXPECT_EQ(TextureCache::getInstance()->pendingPreloads(), 0u) << atlas;
    }
}

TEST_F(TextureCacheTest, APreloadedFileThatIsNoImageGivesNoTexture) {
    write(dir / "noise.ppm", "not an image");
    TextureCache* cache = TextureCache::getInstance();
    cache->preloadImage("noise.ppm");
    // The preload starts although the bytes are no image. The failure only shows when `addImage`
    // takes the result and returns null.
    EXPECT_EQ(cache->pendingPreloads(), 1u);
    EXPECT_EQ(cache->addImage("noise.ppm"), nullptr);
    EXPECT_EQ(cache->pendingPreloads(), 0u);
    // Preloads nobody takes are dropped with the cache's textures.
    cache->preloadImage("sheet.ppm");
    cache->removeAllTextures();
    EXPECT_EQ(cache->pendingPreloads(), 0u);
}

// A PNG of `width` × `height` RGBA pixels, all zero (the IDAT holds `rows` of them; the rest is missing).
std::vector<uint8_t> png(uint32_t width, uint32_t height, uint32_t rows) {
    std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    // Appends one chunk: data length, type, data and checksum, with the numbers written high byte
    // first. The length counts the data alone, while the CRC covers type and data, which is why
    // the two are joined in `typed`.
    auto chunk = [&out](const char* type, const std::vector<uint8_t>& data) {
        const uint32_t length = static_cast<uint32_t>(data.size());
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(length >> shift));
        std::vector<uint8_t> typed(type, type + 4);
        typed.insert(typed.end(), data.begin(), data.end());
        out.insert(out.end(), typed.begin(), typed.end());
        const uLong crc = crc32(0, typed.data(), static_cast<uInt>(typed.size()));
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(crc >> shift));
    };
    std::vector<uint8_t> header;
    for (uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8) header.push_back(uint8_t(side >> shift));
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
    chunk("IHDR", header);
    // A row takes one filter byte plus four bytes per pixel, so two pixels need 9 bytes. Passing
    // fewer `rows` than `height` keeps the data small while the header claims a large image.
    const std::vector<uint8_t> raw(size_t(rows) * (1 + size_t(width) * 4), 0);  // filter byte 0 per row
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    // `packedSize` goes in as the buffer's capacity and comes back as the bytes written, so the
    // buffer is trimmed to it afterwards.
    compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()));
    packed.resize(packedSize);
    chunk("IDAT", packed);
    chunk("IEND", {});
    return out;
}

TEST(ImageDecoding, ImagesThatClaimMoreThanTheyHoldAreRefusedBeforeTheAllocation) {
    // 128 bytes whose IDAT chunk claims 2,046,820,444 bytes (found by fuzz_image; stb asked for 2 GB).
    std::vector<uint8_t> claimsTwoGigabytes = png(64, 24, 24);
    // An empty chunk is 12 bytes: 4 for the length, 4 for the type and 4 for the CRC.
    claimsTwoGigabytes.resize(claimsTwoGigabytes.size() - 12);  // no IEND
    // The signature takes 8 bytes and the IHDR chunk 4 + 4 + 13 + 4 = 25, so the length field of
    // IDAT starts at offset 33.
    const size_t idat = 8 + 25;
    const uint8_t length[4] = {0x7a, 0x00, 0x00, 0x5c};
    std::copy(length, length + 4, claimsTwoGigabytes.begin() + long(idat));
    // A PNM header whose width has 96 digits (found by fuzz_image: stb's reader overflowed an int).
    const std::string longWidth = "P6" + std::string(96, '6') + "1B`";
    std::vector<uint8_t> cutShort = png(2, 1, 1);
    // Removes the 12 bytes of IEND and 8 more from IDAT: its CRC and the last 4 bytes of its data.
    cutShort.resize(cutShort.size() - 20);
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int width;  // 0: refused (before stb decodes, for `why` when it says)
        const char* why;
    };
    // The widths 8192 and 8193 sit on either side of the limit, so a comparison that is off by one
    // fails one of the two cases.
    const std::vector<Case> cases = {
        {"an IDAT chunk claiming 2 GB", claimsTwoGigabytes, 0, "cut short"},
        {"a file cut inside its last chunks", cutShort, 0, "cut short"},
        {"16,000 pixels a side (1 GB of pixels) in a few bytes", png(16000, 16000, 1), 0, "larger than 8192"},
        {"one pixel over the side limit", png(8193, 1, 1), 0, "larger than 8192"},
        {"a PNM width of 96 digits", std::vector<uint8_t>(longWidth.begin(), longWidth.end()), 0, ""},
        {"the widest image taken", png(8192, 1, 1), 8192, ""},
        {"a small image", png(2, 3, 3), 2, ""},
    };
    for (const Case& c : cases) {
        const Texture2D::Decoded image = Texture2D::decode(c.bytes);
        EXPECT_EQ(image.width, c.width) << c.what;
        if (c.width == 0) {
            EXPECT_TRUE(image.rgba.empty()) << c.what;
            EXPECT_NE(image.error.find(c.why), std::string::npos) << c.what << ": " << image.error;
        } else {
            // An accepted image has four bytes for each pixel: the 2 x 3 one gives 24.
            EXPECT_EQ(image.rgba.size(), size_t(image.width) * size_t(image.height) * 4) << c.what;
        }
    }
}

}  // namespace
