// Known vectors and round trips for the engine's Base64 and XXTEA routines.
#include <gtest/gtest.h>

#include <string>

#include "engine/io/Base64.h"
#include "engine/io/Xxtea.h"

namespace {

// Checks the Base64 and XXTEA helpers against fixed expected output, then gives both decoders
// input they must turn down, which they report with an empty optional. The cipher is tested at two
// levels: 32-bit words through encipherWords and decipherWords, and byte strings through encrypt
// and decrypt, which add a word holding the byte length. Expected bytes are written as hex and
// turned into strings by fromHex, which reads two digits at a time and drops an odd last digit.
std::string fromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += char(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

TEST(Base64, EncodesAndDecodesTheRfcVectors) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, text] : cases) {
        EXPECT_EQ(engine::Base64::encode(plain), text) << plain;
        EXPECT_EQ(engine::Base64::decode(text), std::optional<std::string>(plain)) << text;
    }
}

TEST(Base64, KeepsEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    // Dropping 0 to 3 leading bytes gives lengths 256 to 253, which leave remainders 1, 0, 2 and 1
    // when divided by three, so each form of padding is met.
    for (size_t cut = 0; cut < 4; ++cut) {
        const std::string bytes = all.substr(cut);
        EXPECT_EQ(engine::Base64::decode(engine::Base64::encode(bytes)), bytes);
    }
    // The bits of fb ff split into 62, 63 and 60, which are '+', '/' and '8': this pins the
    // standard alphabet, not the URL one.
    EXPECT_EQ(engine::Base64::encode(std::string("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, RejectsTextThatNoEncoderWrites) {
    // In turn: short padding, a lone character, a lone character after a whole group, a foreign
    // character, padding inside a group, text after padding, a line break, and padding alone.
    for (const char* text : {"Zg=", "Z", "Zm9vY", "Zm9v!A==", "Zm=9", "Zg==Zg==", "Zm9v\n", "===="}) {
        EXPECT_FALSE(engine::Base64::decode(text).has_value()) << text;
    }
    // Padding may be left out altogether, but not in part as in "Zg=" above.
    EXPECT_EQ(engine::Base64::decode("Zg"), std::optional<std::string>("f"));
}

TEST(Xxtea, BlockCipherMatchesPublishedAlgorithm) {
    struct Case {
        std::vector<uint32_t> plain;
        std::string key;
        std::vector<uint32_t> cipher;
    };
    const Case cases[] = {
        {{0, 0}, std::string(16, '\0'), {0x053704ab, 0x575d8c80}},
        {{1, 2}, fromHex("0102040810204080fffefcf8f0e0c080"), {0x1e05ab56, 0x3421756f}},
        {{0x01234567, 0x89abcdef, 0xfedcba98, 0x76543210},
         fromHex("67452301efcdab8998badcfe10325476"),
         {0x263d91af, 0x344c1243, 0xc43375ec, 0x0eb6628e}},
    };
    for (const auto& c : cases) {
        const auto key = engine::Xxtea::keyFromString(c.key);
        auto words = c.plain;
        // Both calls work in place, so the copy keeps c.plain intact for the last comparison, and
        // deciphering starts from the words just enciphered.
        engine::Xxtea::encipherWords(words.data(), words.size(), key);
        EXPECT_EQ(words, c.cipher);
        engine::Xxtea::decipherWords(words.data(), words.size(), key);
        EXPECT_EQ(words, c.plain);
    }
}

TEST(Xxtea, ProtectsBytesWithTheirLength) {
    const auto key = engine::Xxtea::keyFromString("ABCDEFGHIJKLMNO");
    // "hello" takes two data words and the length word, 12 bytes or 24 hex digits; the 15 bytes of
    // the second text take four and one, 20 bytes.
    const std::pair<std::string, std::string> cases[] = {
        {"hello", "abf383b467263adf13d4db9d"},
        {"{\"userUid\":\"x\"}", "4f5b5c8a008063c2cd9e1c2650e2578a0dfc1d66"},
    };
    for (const auto& [plain, hex] : cases) {
        EXPECT_EQ(engine::Xxtea::encrypt(plain, key), fromHex(hex));
        EXPECT_EQ(engine::Xxtea::decrypt(fromHex(hex), key), plain);
    }
    EXPECT_EQ(engine::Xxtea::encrypt("a", engine::Xxtea::keyFromString("")), fromHex("961de06119ec65c5"));
    // Empty input gives empty output, not a lone length word, and decrypt refuses it, so an empty
    // text does not round-trip.
    EXPECT_EQ(engine::Xxtea::encrypt("", key), "");
}

TEST(Xxtea, RoundTripsEveryLengthAndByte) {
    const auto key = engine::Xxtea::keyFromString("k3y-With-15chrs");
    std::string plain;
    for (int length = 1; length <= 40; ++length) {
        plain += char(length * 37);
        const std::string cipher = engine::Xxtea::encrypt(plain, key);
        // The data is padded to whole words and the length word follows: 5 bytes give (5 + 3) / 4
        // = 2 words, plus 1, so 12 bytes.
        EXPECT_EQ(cipher.size(), ((plain.size() + 3) / 4 + 1) * 4);
        EXPECT_EQ(engine::Xxtea::decrypt(cipher, key), plain);
    }
}

TEST(Xxtea, RefusesBlocksWhoseLengthWordDoesNotFit) {
    const auto key = engine::Xxtea::keyFromString("ABCDEFGHIJKLMNO");
    const auto other = engine::Xxtea::keyFromString("ABCDEFGHIJKLMNP");
    const std::string cipher = engine::Xxtea::encrypt("some settings text", key);
    // A key differing in its last character still deciphers to some words; the length word among
    // them does not fit, and that is how the wrong key is noticed.
    EXPECT_FALSE(engine::Xxtea::decrypt(cipher, other).has_value());
    EXPECT_FALSE(engine::Xxtea::decrypt("", key).has_value());
    // Four bytes are a single word, while the cipher needs at least two.
    EXPECT_FALSE(engine::Xxtea::decrypt("1234", key).has_value());
    // A length word that claims more bytes than the block holds, or too few.
    for (uint32_t claimed : {0u, 4u, 13u, 17u, 0xFFFFFFFFu}) {
        uint32_t words[4] = {1, 2, 3, claimed};
        engine::Xxtea::encipherWords(words, 4, key);
        const std::string bytes(reinterpret_cast<const char*>(words), sizeof words);
        EXPECT_FALSE(engine::Xxtea::decrypt(bytes, key).has_value()) << claimed;
    }
    // Three data words hold 9 to 12 bytes once padding is allowed for, so both ends of that range
    // must pass. On failure value_or gives "?", whose size of 1 matches neither.
    for (uint32_t claimed : {9u, 12u}) {
        uint32_t words[4] = {1, 2, 3, claimed};
        engine::Xxtea::encipherWords(words, 4, key);
        const std::string bytes(reinterpret_cast<const char*>(words), sizeof words);
        EXPECT_EQ(engine::Xxtea::decrypt(bytes, key).value_or("?").size(), claimed);
    }
}

}  // namespace
