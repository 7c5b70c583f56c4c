// Recorded runs: building, cursors, mirroring and the JSON text form.
#include <gtest/gtest.h>

#include <rapidjson/document.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "engine/base/Ref.h"
#include "engine/base/Values.h"
#include "protocol/StampData.h"

namespace {

// Checks a recorded run: building its lists, walking them with cursors, mirroring it and turning
// it into JSON text and back. The text stores a list as one flat array, so a stamp takes a fixed
// number of elements: 6 for a state, 5 for a rope, 3 for a force, 2 for a rope length and 3 for a
// star. The tests add stamps or read a text into the fixture's run and then compare fields, counts
// or the text itself. That run is retained in SetUp and released in TearDown before the pool is
// drained.
class StampDataTest : public ::testing::Test {
protected:
    void SetUp() override {
        run = StampData::create();
        run->retain();
    }
    void TearDown() override {
        run->release();
        engine::AutoreleasePool::shared().drain();
    }
    StampData* run = nullptr;
};

// Comparing bit patterns tells 0.0 from -0.0, which == treats as equal. memcpy is the defined way
// to read a float's bytes as an integer.
uint32_t bits(float value) {
    uint32_t out;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

TEST_F(StampDataTest, EmptyRunWritesVersionAndFlagsOnly) {
    EXPECT_EQ(run->toJsonText(), "{\"version\":1,\"configStamp\":[false,false,false]}");
    run->fromJsonText(run->toJsonText());
    EXPECT_EQ(run->getVersion(), 1);
    EXPECT_TRUE(run->getStateStamps().empty());
    EXPECT_EQ(run->getCurrentStarStamp(), nullptr);
}

TEST_F(StampDataTest, WritesFlatArraysInFixedOrderWithWidenedFloats) {
    // Stamps are added in another order than they are written in, so the text shows the writer's
    // fixed order. Floats are widened to double first: 0.1f appears as 0.10000000149011612, which
    // gives back the same float when read.
    run->addConfigStamp(true, false, true);
    run->addStarStamp(0.5f, StampData::StarStamp::Created, "star_1_A");
    run->addRopeLengthStamp(0.25f, 2.0f);
    run->addForceStamp(0.1f, b2Vec2(-3.0f, 0.0f));
    run->addRopeStamp(1.0f, b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
    run->addStateStamp(0.1f, b2Vec2(1.5f, -2.0f), b2Vec2(0.2f, 0.0f), -0.0f);
    EXPECT_EQ(run->toJsonText(),
              "{\"version\":1,"
              "\"stateStamps\":[0.10000000149011612,1.5,-2.0,0.20000000298023225,0.0,-0.0],"
              "\"ropeStamps\":[1.0,0.0,-1000.0,0.0,0.0],"
              "\"forceStamps\":[0.10000000149011612,-3.0,0.0],"
              "\"ropeLengthStamps\":[0.25,2.0],"
              "\"starStamps\":[0.5,0,\"star_1_A\"],"
              "\"configStamp\":[true,false,true]}");
}

TEST_F(StampDataTest, RoundTripIsBitForBit) {
    std::mt19937 random(7);
    std::uniform_int_distribution<uint32_t> anyBits;
    // Draws random bit patterns, so that exponents from the whole range occur. Infinities and NaN
    // are drawn again, because the writer turns them into 0 and they couldn't come back.
    auto anyFloat = [&]() {
        for (;;) {
            const uint32_t b = anyBits(random);
            float f;
            std::memcpy(&f, &b, sizeof f);
            if (std::isfinite(f)) return f;
        }
    };
    // Both zeros, the smallest subnormals, the smallest normal float and the largest finite ones
    // are covered. 16777217 is 2^24 + 1, which a float can't hold, so it is stored as 16777216.
    const float edges[] = {0.0f, -0.0f, 1e-45f, -1e-45f, 1.17549435e-38f, 3.40282347e38f, -3.40282347e38f,
                           0.1f, 0.2f,  180.0f, 1e7f,    16777217.0f};
    for (float e : edges) run->addStateStamp(e, b2Vec2(e, -e), b2Vec2(e, e), e);
    for (int i = 0; i < 2000; ++i)
        run->addStateStamp(anyFloat(), b2Vec2(anyFloat(), anyFloat()), b2Vec2(anyFloat(), anyFloat()),
                           anyFloat());
    // Star names carry a quote, a backslash, a newline and a two-byte UTF-8 character, so escaping
    // has to work in both directions.
    for (int i = 0; i < 200; ++i) {
        run->addRopeStamp(anyFloat(), b2Vec2(anyFloat(), anyFloat()), b2Vec2(anyFloat(), anyFloat()));
        run->addForceStamp(anyFloat(), b2Vec2(anyFloat(), anyFloat()));
        run->addRopeLengthStamp(anyFloat(), anyFloat());
        run->addStarStamp(anyFloat(), StampData::StarStamp::Type(i % 3),
                          "s\"\\\n\xc3\xa9" + std::to_string(i));
    }
    // The length 6 is needed, since a string built from the pointer alone would stop at the null
    // character. Type 7 must come back unchanged too.
    run->addStarStamp(1.0f, StampData::StarStamp::Type(7), std::string("nul\0in", 6));
    run->addConfigStamp(false, true, false);

    const std::string text = run->toJsonText();
    auto* back = StampData::create();
    back->fromJsonText(text);
    EXPECT_EQ(back->toJsonText(), text);

    ASSERT_EQ(back->getStateStamps().size(), run->getStateStamps().size());
    for (size_t i = 0; i < run->getStateStamps().size(); ++i) {
        const auto& a = run->getStateStamps()[i];
        const auto& b = back->getStateStamps()[i];
        // ASSERT ends the test at the first difference, instead of reporting thousands of values.
        ASSERT_EQ(bits(a.time), bits(b.time)) << i;
        ASSERT_EQ(bits(a.position.x), bits(b.position.x)) << i;
        ASSERT_EQ(bits(a.position.y), bits(b.position.y)) << i;
        ASSERT_EQ(bits(a.velocity.x), bits(b.velocity.x)) << i;
        ASSERT_EQ(bits(a.velocity.y), bits(b.velocity.y)) << i;
        ASSERT_EQ(bits(a.angularVelocity), bits(b.angularVelocity)) << i;
    }
    ASSERT_EQ(back->getStarStamps().size(), run->getStarStamps().size());
    for (size_t i = 0; i < run->getStarStamps().size(); ++i) {
        EXPECT_EQ(back->getStarStamps()[i].name, run->getStarStamps()[i].name);
        EXPECT_EQ(back->getStarStamps()[i].type, run->getStarStamps()[i].type);
    }
    EXPECT_TRUE(back->getConfigStamp().funnel);
    EXPECT_EQ(back->getRopeStamps().size(), 200u);
    EXPECT_EQ(back->getForceStamps().size(), 200u);
    EXPECT_EQ(back->getRopeLengthStamps().size(), 200u);
}

TEST_F(StampDataTest, NonFiniteValuesAreWrittenAsZeroAndTheTextStaysValid) {
    const float inf = std::numeric_limits<float>::infinity();
    // JSON has no NaN or infinity, so the four non-finite values have to become 0.0 while their
    // neighbours stay in place.
    run->addStateStamp(std::nanf(""), b2Vec2(inf, -inf), b2Vec2(1.0f, std::nanf("")), 2.0f);
    const std::string text = run->toJsonText();
    EXPECT_EQ(
        text,
        "{\"version\":1,\"stateStamps\":[0.0,0.0,0.0,1.0,0.0,2.0],\"configStamp\":[false,false,false]}");
    rapidjson::Document document;
    EXPECT_FALSE(document.Parse(text.c_str()).HasParseError());
}

// The list fields count whole stamps, not array elements, and the three flags follow the order of
// configStamp.
struct ReadCase {
    const char* text;
    int version;
    size_t states;
    size_t ropes;
    size_t forces;
    size_t lengths;
    size_t stars;
    bool magnet, funnel, catapult;
};

TEST_F(StampDataTest, ReadingSkipsWhatIsMissingOrMalformed) {
    // Elements left over after the last whole stamp are dropped: 13 state numbers give 2 stamps.
    // In configStamp the last whole group of three wins, so six values take the second group and
    // four take the first; a 1 or the string "true" doesn't set a flag. A null version reads as 1,
    // while a missing or mistyped one gives -1, and 1e12 is held at the largest int. Text after
    // the closing brace makes the whole text invalid.
    const ReadCase cases[] = {
        {"", -1, 0, 0, 0, 0, 0, false, false, false},
        {"not json", -1, 0, 0, 0, 0, 0, false, false, false},
        {"[1,2,3]", -1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":1,\"configStamp\":[true,true,true]} trailing", -1, 0, 0, 0, 0, 0, false, false, false},
        {"{}", -1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":null}", 1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":3}", 3, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":2.9}", 2, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":\"1\"}", -1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":1e12}", 2147483647, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":1,\"stateStamps\":[1,2,3,4,5,6,7,8,9,10,11,12,13]}", 1, 2, 0, 0, 0, 0, false, false,
         false},
        {"{\"version\":1,\"stateStamps\":[1,2,3,4,5]}", 1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":1,\"stateStamps\":{\"a\":1},\"ropeStamps\":\"x\",\"forceStamps\":null}", 1, 0, 0, 0, 0,
         0, false, false, false},
        {"{\"version\":1,\"ropeStamps\":[1,2,3,4,5,6],\"forceStamps\":[1,2,3,4,5,6,7],"
         "\"ropeLengthStamps\":[1,2,3],\"starStamps\":[1,0,\"a\",2,1,\"b\",3]}",
         1, 0, 1, 2, 1, 2, false, false, false},
        {"{\"configStamp\":[true,1,\"true\"]}", -1, 0, 0, 0, 0, 0, true, false, false},
        {"{\"configStamp\":[true,true,true,false,true,false]}", -1, 0, 0, 0, 0, 0, false, true, false},
        {"{\"configStamp\":[true,true,true,false]}", -1, 0, 0, 0, 0, 0, true, true, true},
        {"{\"configStamp\":[true,true]}", -1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"configStamp\":{\"magnet\":true}}", -1, 0, 0, 0, 0, 0, false, false, false},
        // The first member of a name counts, as it did when a document was read.
        {"{\"version\":1,\"version\":2,\"version\":[1]}", 1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":[1]}", -1, 0, 0, 0, 0, 0, false, false, false},
        {"{\"version\":1,\"stateStamps\":5,\"stateStamps\":[1,2,3,4,5,6]}", 1, 0, 0, 0, 0, 0, false, false,
         false},
        {"{\"version\":1,\"forceStamps\":[1,2,3],\"forceStamps\":[1,2,3,4,5,6]}", 1, 0, 0, 1, 0, 0, false,
         false, false},
        // A container inside a list is one element; members deeper than the root's are not the run's.
        {"{\"version\":1,\"forceStamps\":[[1,[2]],3,{\"a\":[4,5,6]},7,8,9]}", 1, 0, 0, 2, 0, 0, false, false,
         false},
        {"{\"x\":{\"version\":1,\"forceStamps\":[1,2,3]}}", -1, 0, 0, 0, 0, 0, false, false, false},
        {"\xEF\xBB\xBF{\"version\":1}", 1, 0, 0, 0, 0, 0, false, false, false},
        {"5", -1, 0, 0, 0, 0, 0, false, false, false},
    };
    for (const ReadCase& c : cases) {
        // The run is filled before reading, so leftovers from it or from the case before would
        // show up in the counts and flags.
        run->addStateStamp(9.0f, b2Vec2(1, 1), b2Vec2(1, 1), 1.0f);
        run->addConfigStamp(true, true, false);
        run->fromJsonText(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run->getVersion(), c.version);
        EXPECT_EQ(run->getStateStamps().size(), c.states);
        EXPECT_EQ(run->getRopeStamps().size(), c.ropes);
        EXPECT_EQ(run->getForceStamps().size(), c.forces);
        EXPECT_EQ(run->getRopeLengthStamps().size(), c.lengths);
        EXPECT_EQ(run->getStarStamps().size(), c.stars);
        EXPECT_EQ(run->getConfigStamp().magnet, c.magnet);
        EXPECT_EQ(run->getConfigStamp().funnel, c.funnel);
        EXPECT_EQ(run->getConfigStamp().catapult, c.catapult);
    }
}

TEST_F(StampDataTest, ElementsOfTheWrongKindReadAsZeroOrEmpty) {
    // A wrong element still takes its place, so the ones after it aren't shifted: the state reads
    // 0, 2, 0, 4, 0, 6. For stars, type 2.8 is cut to 2, Scored, type "x" becomes 0, Created, and
    // the name 5 becomes empty.
    run->fromJsonText(
        "{\"version\":1,\"stateStamps\":[\"1\",2,null,4,true,6],"
        "\"starStamps\":[7,2.8,5,8,\"x\",\"n\"]}");
    ASSERT_EQ(run->getStateStamps().size(), 1u);
    const auto& s = run->getStateStamps()[0];
    EXPECT_EQ(s.time, 0.0f);
    EXPECT_EQ(s.position.x, 2.0f);
    EXPECT_EQ(s.position.y, 0.0f);
    EXPECT_EQ(s.velocity.y, 0.0f);
    EXPECT_EQ(s.angularVelocity, 6.0f);
    ASSERT_EQ(run->getStarStamps().size(), 2u);
    EXPECT_EQ(run->getStarStamps()[0].type, StampData::StarStamp::Scored);
    EXPECT_EQ(run->getStarStamps()[0].name, "");
    EXPECT_EQ(run->getStarStamps()[1].type, StampData::StarStamp::Created);
    EXPECT_EQ(run->getStarStamps()[1].name, "n");
}

TEST_F(StampDataTest, NumbersBeyondFloatRangeBecomeInfinite) {
    // Both numbers fit a double but not a float, whose largest value is about 3.4e38. Writing such
    // a run again would give 0.0 for them.
    run->fromJsonText("{\"ropeLengthStamps\":[1e39,-1e300]}");
    ASSERT_EQ(run->getRopeLengthStamps().size(), 1u);
    EXPECT_EQ(run->getRopeLengthStamps()[0].time, std::numeric_limits<float>::infinity());
    EXPECT_EQ(run->getRopeLengthStamps()[0].length, -std::numeric_limits<float>::infinity());
}

TEST_F(StampDataTest, DeeplyNestedTextDoesNotExhaustTheStack) {
    // A reader that called itself for each bracket would need a million nested calls. The brackets
    // are balanced here, so it is the array in place of a number that gives version -1.
    const std::string deep = "{\"version\":" + std::string(1000000, '[') + std::string(1000000, ']') + "}";
    run->fromJsonText(deep);
    EXPECT_EQ(run->getVersion(), -1);
    const std::string unclosed = "{\"stateStamps\":" + std::string(1000000, '[');
    run->fromJsonText(unclosed);
    EXPECT_EQ(run->getVersion(), -1);
}

TEST_F(StampDataTest, MirroringFlipsXAndRenamesStars) {
    run->addStateStamp(1.0f, b2Vec2(2.0f, 3.0f), b2Vec2(-4.0f, 5.0f), 6.0f);
    run->addRopeStamp(1.5f, b2Vec2(7.0f, 8.0f), b2Vec2(-9.0f, 10.0f));
    run->addRopeStamp(1.6f, b2Vec2(0.0f, StampData::kReleaseY), b2Vec2(0.0f, 0.0f));
    run->addForceStamp(2.0f, b2Vec2(11.0f, -12.0f));
    run->addRopeLengthStamp(2.5f, 13.0f);
    run->addStarStamp(3.0f, StampData::StarStamp::Created, "star_2_A");
    // The mirrored name ends in B whatever was last: star_2_A becomes star_2_B, 0 becomes B, and
    // the empty name, with no character to replace, also becomes B.
    run->addStarStamp(3.5f, StampData::StarStamp::Scored, "0");
    run->addStarStamp(3.6f, StampData::StarStamp::Grabbed, "");
    run->addConfigStamp(true, false, false);
    const std::string before = run->toJsonText();

    run->invert();
    const auto& s = run->getStateStamps()[0];
    EXPECT_EQ(s.position.x, -2.0f);
    EXPECT_EQ(s.position.y, 3.0f);
    EXPECT_EQ(s.velocity.x, 4.0f);
    EXPECT_EQ(s.velocity.y, 5.0f);
    // A mirror image turns the other way, so the spin changes sign along with x.
    EXPECT_EQ(s.angularVelocity, -6.0f);
    EXPECT_EQ(s.time, 1.0f);
    EXPECT_EQ(run->getRopeStamps()[0].origin.x, -7.0f);
    EXPECT_EQ(run->getRopeStamps()[0].target.x, 9.0f);
    EXPECT_EQ(run->getRopeStamps()[0].target.y, 10.0f);
    // The marker's x becomes -0.0 and its y stays at kReleaseY, so it must still count as a
    // release.
    EXPECT_TRUE(run->getRopeStamps()[1].isRelease());
    EXPECT_TRUE(std::signbit(run->getRopeStamps()[1].origin.x));
    EXPECT_EQ(run->getForceStamps()[0].force.x, -11.0f);
    EXPECT_EQ(run->getForceStamps()[0].force.y, -12.0f);
    EXPECT_EQ(run->getRopeLengthStamps()[0].length, 13.0f);
    EXPECT_EQ(run->getStarStamps()[0].name, "star_2_B");
    EXPECT_EQ(run->getStarStamps()[1].name, "B");
    EXPECT_EQ(run->getStarStamps()[2].name, "B");
    EXPECT_TRUE(run->getConfigStamp().magnet);
    EXPECT_EQ(run->getVersion(), 1);

    // Mirroring twice restores the numbers but not the names, since a name ending in B stays so.
    // The expected text is therefore the old one with its three names replaced.
    run->invert();
    std::string expected = before;
    // The quotes are part of the searched text, so "0" finds the star's name and not a digit in a
    // number.
    for (const char* from : {"\"star_2_A\"", "\"0\"", "\"\""}) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos);
        expected.replace(at, std::strlen(from),
                         std::string(from) == "\"star_2_A\"" ? "\"star_2_B\"" : "\"B\"");
    }
    // The release marker's x is now -(-0.0) = 0.0 again, so the text matches exactly.
    EXPECT_EQ(run->toJsonText(), expected);
}

TEST_F(StampDataTest, CursorsWalkEachListAndStopAtTheEnd) {
    EXPECT_EQ(run->getCurrentStateStamp(), nullptr);
    EXPECT_EQ(run->getNextStateStamp(), nullptr);
    EXPECT_EQ(run->nextRopeStamp(), nullptr);
    for (int i = 0; i < 3; ++i) run->addForceStamp(float(i), b2Vec2(float(i), 0.0f));
    run->addStarStamp(1.0f, StampData::StarStamp::Grabbed, "s");

    ASSERT_NE(run->getCurrentForceStamp(), nullptr);
    EXPECT_EQ(run->getCurrentForceStamp()->time, 0.0f);
    // The next call moves the cursor and then returns the stamp it reached, so the first stamp
    // comes from getCurrentForceStamp. Past the end it keeps returning null, and the current stamp
    // is null too.
    EXPECT_EQ(run->nextForceStamp()->time, 1.0f);
    EXPECT_EQ(run->nextForceStamp()->time, 2.0f);
    EXPECT_EQ(run->nextForceStamp(), nullptr);
    EXPECT_EQ(run->nextForceStamp(), nullptr);
    EXPECT_EQ(run->getCurrentForceStamp(), nullptr);
    // One list's cursor does not move another's.
    EXPECT_EQ(run->getCurrentStarStamp()->name, "s");

    // Rewinds the cursor to the first stamp and keeps the list.
    run->reset();
    EXPECT_EQ(run->getCurrentForceStamp()->time, 0.0f);
    EXPECT_EQ(run->getForceStamps().size(), 3u);
}

TEST_F(StampDataTest, ClearAndCopyReplaceEverything) {
    run->addConfigStamp(true, true, true);
    run->addStateStamp(1.0f, b2Vec2(1, 2), b2Vec2(3, 4), 5.0f);
    run->addRopeLengthStamp(1.0f, 2.0f);
    run->fromJsonText("{\"version\":4,\"forceStamps\":[1,2,3,4,5,6]}");
    // Moves the cursor to the second stamp, at time 4. The copy's cursor is at time 1 below, so
    // copyFrom takes the stamps but not the position.
    run->nextForceStamp();

    auto* copy = StampData::create();
    copy->addStarStamp(1.0f, StampData::StarStamp::Created, "old");
    copy->copyFrom(*run);
    EXPECT_EQ(copy->toJsonText(), run->toJsonText());
    EXPECT_EQ(copy->getVersion(), 4);
    EXPECT_EQ(copy->getCurrentForceStamp()->time, 1.0f);

    // clear() brings the version back to 1, here from 4, unlike an unreadable text, which leaves
    // -1.
    run->clear();
    EXPECT_EQ(run->toJsonText(), "{\"version\":1,\"configStamp\":[false,false,false]}");
    EXPECT_EQ(run->getCurrentForceStamp(), nullptr);
}

TEST_F(StampDataTest, EngineStringFormMatchesPlainText) {
    run->addRopeLengthStamp(0.5f, 3.0f);
    engine::String* text = run->toJsonString();
    EXPECT_EQ(text->getString(), run->toJsonText());
    auto* back = StampData::create();
    back->fromJsonString(text);
    EXPECT_EQ(back->getRopeLengthStamps().size(), 1u);
    // A null string is accepted and gives version -1, as an unreadable text does.
    back->fromJsonString(nullptr);
    EXPECT_EQ(back->getVersion(), -1);
}

}  // namespace
