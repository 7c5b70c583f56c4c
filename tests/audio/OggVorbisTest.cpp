/*
 * Checks that Ogg Vorbis bytes held in memory decode to 16-bit samples of the right format and
 * length, and that unusable input is refused with a message. The tests read a fixture whole, pass
 * its bytes to decodeOggVorbis and inspect the sound or error it filled in. Where a file is cut
 * decides the outcome: inside the headers it fails, later on it gives the samples before the cut.
 */
#include "engine/audio/OggVorbis.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace {

// A file that can't be opened gives an empty string, which then shows up as a failed decode or
// size check in the caller.
std::string readFixture(const std::string& name) {
    std::ifstream in(std::string(AUDIO_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct DecodeCase {
    const char* file;
    int channels;
    int sampleRate;
    float duration;
};

class OggVorbisDecode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(OggVorbisDecode, GivesTheFormatAndLengthOfTheFile) {
    const DecodeCase& c = GetParam();
    engine::DecodedSound sound;
    std::string error;
    ASSERT_TRUE(engine::decodeOggVorbis(readFixture(c.file), sound, error)) << error;
    EXPECT_EQ(sound.channels, c.channels);
    EXPECT_EQ(sound.sampleRate, c.sampleRate);
    // Two milliseconds allow for about 88 frames at 44100 Hz.
    EXPECT_NEAR(sound.duration(), c.duration, 0.002);
    int16_t peak = 0;
    for (int16_t s : sound.samples) peak = std::max<int16_t>(peak, static_cast<int16_t>(std::abs(s)));
    EXPECT_GT(peak, 20000) << "a full-scale sine decodes to loud samples";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OggVorbisDecode,
                         ::testing::Values(DecodeCase{"beep.ogg", 1, 44100, 0.3f},
                                           DecodeCase{"loop.ogg", 1, 44100, 2.0f},
                                           DecodeCase{"stereo.ogg", 2, 22050, 0.5f}));

TEST(OggVorbisDecodeErrors, RefusesWhatIsNotAWholeVorbisFile) {
    std::string whole = readFixture("beep.ogg");
    ASSERT_GT(whole.size(), 200u);
    // Sixty bytes end before the Vorbis headers are complete, so there is nothing to decode with.
    // The size check above makes sure this really is a cut.
    const std::string cases[] = {"", "not a sound at all", whole.substr(0, 60)};
    for (const std::string& bytes : cases) {
        // Fresh for each case, so a message left by one input can't satisfy the check for the
        // next.
        engine::DecodedSound sound;
        std::string error;
        EXPECT_FALSE(engine::decodeOggVorbis(bytes, sound, error)) << bytes.size() << " bytes";
        EXPECT_FALSE(error.empty());
    }
}

TEST(OggVorbisDecodeErrors, ATruncatedFileKeepsTheSamplesBeforeTheCut) {
    std::string whole = readFixture("noise.ogg");  // noise fills many Ogg pages
    engine::DecodedSound full, cut;
    std::string error;
    ASSERT_TRUE(engine::decodeOggVorbis(whole, full, error));
    ASSERT_TRUE(engine::decodeOggVorbis(whole.substr(0, whole.size() / 2), cut, error)) << error;
    EXPECT_GT(cut.duration(), 1.0f);
    EXPECT_LT(cut.duration(), full.duration());
}

}  // namespace
