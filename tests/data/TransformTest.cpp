// The game's text transformations: protected settings text and zlib streams.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>

#include "engine/io/Base64.h"
#include "engine/io/Xxtea.h"
#include "game/util/Utils.h"

namespace {

// Checks the two text transformations in Utils: XXTEA encryption written as Base64, and zlib
// compression. The ProtectedText tests depend on the application key, which the fixture sets
// before each of them; the Zlib tests need no setup. Bad input is reported through the returned
// string: decryption gives an empty one, while decompression gives whatever it had recovered.
class ProtectedText : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Xxtea::setApplicationKey(engine::Xxtea::keyFromString("ABCDEFGHIJKLMNO"));
    }
};

TEST_F(ProtectedText, FiveBytesBecomeSixteenBase64Characters) {
    const std::string text = Utils::xxTeaEncrypt("hello");
    // The fixed result pins the stored format. A change made to both directions at once would pass
    // a round trip but fail here. The 12 encrypted bytes take 12 / 3 * 4 = 16 Base64 characters,
    // with no padding.
    EXPECT_EQ(text, "q/ODtGcmOt8T1Nud");
    EXPECT_EQ(engine::Base64::decode(text)->size(), 12u);
    EXPECT_EQ(Utils::xxTeaDecrypt(text), "hello");
}

TEST_F(ProtectedText, RoundTripsSettingsLikeText) {
    for (const std::string& text : std::initializer_list<std::string>{
             "a", "{}", "{\"userUid\":\"5f0c\",\"language\":\"ru\"}", std::string(1000, 'x')}) {
        EXPECT_EQ(Utils::xxTeaDecrypt(Utils::xxTeaEncrypt(text)), text);
    }
    EXPECT_EQ(Utils::xxTeaEncrypt(""), "");
    EXPECT_EQ(Utils::xxTeaDecrypt(""), "");
}

TEST_F(ProtectedText, TextThatIsNotAProtectedBlockGivesNothing) {
    // A well-formed block made with another key, which must be refused rather than returned as
    // garbage.
    const std::string other = engine::Base64::encode(
        engine::Xxtea::encrypt("hello", engine::Xxtea::keyFromString("ZZZZZZZZZZZZZZZ")));
    // Covers text that is not Base64, padding alone, and valid Base64 that decodes to just 3 or 4
    // bytes, too short for an encrypted block.
    for (const std::string& text : {std::string("not base64!"), std::string("===="), std::string("AAAA"),
                                    std::string("QUJDRA=="), other}) {
        EXPECT_EQ(Utils::xxTeaDecrypt(text), "") << text;
    }
}

TEST_F(ProtectedText, StopsAtTheFirstZeroByte) {
    const auto key = engine::Xxtea::keyFromString("ABCDEFGHIJKLMNO");
    // The length 5 puts the zero byte and "cd" into the encrypted data, so it is decryption that
    // cuts the text at "ab".
    const std::string text = engine::Base64::encode(engine::Xxtea::encrypt(std::string("ab\0cd", 5), key));
    EXPECT_EQ(Utils::xxTeaDecrypt(text), "ab");
}

std::string inflate(const std::string& bytes) {
    return Utils::decompress_string(bytes.data(), bytes.size());
}

TEST(Zlib, CompressedTextInflatesBackAtEveryLevel) {
    std::string run = "{\"version\":1,\"stateStamps\":[";
    for (int i = 0; i < 3000; ++i) run += std::to_string(i * 0.1) + ",";
    for (const std::string& text : {std::string(), std::string("x"), run}) {
        for (int level : {0, 1, 6, 9}) {
            const std::string packed = Utils::compress_string(text, level);
            // Must hold before packed[0] is read, since a failed compression gives an empty
            // string.
            ASSERT_GE(packed.size(), 2u);
            EXPECT_EQ(packed[0], '\x78');  // zlib wrapper, deflate with a 32 KiB window
            EXPECT_EQ(inflate(packed), text) << level;
        }
    }
    EXPECT_LT(Utils::compress_string(run, 9).size(), run.size() / 2);
}

TEST(Zlib, IsReadableByZlibItself) {
    const std::string text = "{\"command_id\":1000,\"cmdHash\":\"\",\"uid\":\"\",\"token\":\"\"}";
    const std::string packed = Utils::compress_string(text, 9);
    std::string out(text.size(), '\0');
    // Goes in as the room available in out and comes back as the number of bytes written.
    uLongf outLength = out.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(out.data()), &outLength,
                         reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
              Z_OK);
    EXPECT_EQ(out.substr(0, outLength), text);
}

TEST(Zlib, BadLevelGivesNothing) {
    // zlib accepts levels from -1 to 9, so 42 is refused and the result is empty.
    EXPECT_EQ(Utils::compress_string("text", 42), "");
}

TEST(Zlib, DamagedStreamsGiveWhatInflatedSoFar) {
    std::string text;
    // The letters step by 7919 % 26 = 15, giving a, p, e and so on, and repeat after 26. The
    // largest product, 19999 * 7919, still fits an int.
    for (int i = 0; i < 20000; ++i) text += char('a' + (i * 7919) % 26);
    const std::string packed = Utils::compress_string(text, 9);

    const std::string truncated = inflate(packed.substr(0, packed.size() / 2));
    EXPECT_GT(truncated.size(), 0u);
    EXPECT_LT(truncated.size(), text.size());
    // What came out of the cut stream must be an exact beginning of the original text.
    EXPECT_EQ(text.compare(0, truncated.size(), truncated), 0);

    std::string corrupt = packed;
    corrupt[corrupt.size() / 2] ^= 0x55;
    const std::string partial = inflate(corrupt);
    // Only the size is checked, because a changed byte may decode to other letters before the
    // damage is noticed.
    EXPECT_LE(partial.size(), text.size() + 1024);

    // The last entry is a bare two-byte zlib header with no data after it.
    for (const std::string& junk : {std::string(), std::string("plain text"), std::string("\x78\xda", 2)}) {
        EXPECT_EQ(inflate(junk), "") << junk;
    }
    // Decompression ends where the stream ends and ignores the bytes that follow.
    EXPECT_EQ(inflate(packed + "trailing bytes"), text);
}

TEST(Zlib, InflationStopsAtTheSizeCap) {
    // A small stream of zeros that would inflate to 64 MiB.
    const std::string bomb = Utils::compress_string(std::string(64u << 20, '\0'), 9);
    ASSERT_LT(bomb.size(), 100u * 1024);
    const std::string out = inflate(bomb);
    // The bounds leave room for the cap to change between 1 and 16 MiB. Reaching it cuts the
    // output short instead of discarding it.
    EXPECT_GE(out.size(), 1u << 20);
    EXPECT_LE(out.size(), 16u << 20);
    EXPECT_EQ(out.find_first_not_of('\0'), std::string::npos);
}

}  // namespace
