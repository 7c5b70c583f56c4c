// pendula-tool level play as its users run it: arguments, the result line, and the run files it writes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "engine/base/Ref.h"
#include "game/util/Utils.h"
#include "protocol/StampData.h"

namespace {

// `out` holds standard output only, since error output goes to a separate file; `code` is -1 when
// the command did not exit normally, for instance when a signal ended it.
struct Output {
    int code;
    std::string out;
};

class LevelPlayToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so this has to be a writable array and not a pointer
        // to a literal.
        char pattern[] = "/tmp/pendula-play-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override {
        std::filesystem::remove_all(dir);
        engine::AutoreleasePool::shared().drain();
    }

    // Runs the tool through the shell and waits for it. `args` is pasted in unquoted so that the
    // shell splits it into options, which means a caller must quote paths itself, as the --record
    // calls do. Each call overwrites out.txt, so the text is read back and returned by value
    // before the next run.
    Output tool(const std::string& args) {
        const std::string out = dir + "/out.txt";
        const std::string command = std::string("'") + PENDULA_TOOL + "' level play " + args + " >'" + out +
                                    "' 2>'" + dir + "/err.txt'";
        const int status = std::system(command.c_str());
        std::ifstream in(out);
        std::stringstream text;
        text << in.rdbuf();
        // std::system returns a wait status, not the exit code, so the code has to be unpacked
        // before it can be compared with 0, 1 or 2.
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
    }
    std::string read(const std::string& path) {
        // Binary mode keeps the compressed bytes as they are, and the returned string can hold
        // zero bytes, so callers must go by its size.
        std::ifstream in(path, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }

    std::string dir;
};

TEST_F(LevelPlayToolTest, BadArgumentsAreUsageErrorsAndAMissingLevelIsBadInput) {
    struct Case {
        const char* args;
        int code;
    };
    // Code 2 means the options themselves are wrong or do not fit together; code 1 means they were
    // accepted but name something that cannot be loaded, such as level 77 or an absent opponent
    // file.
    const Case cases[] = {
        {"--autopilot", 2},
        {"--level x --autopilot", 2},
        {"--level 0 --autopilot --seconds -1", 2},
        {"--level 0 --autopilot --bogus", 2},
        {"--level 0", 2},  // headless, nobody would play
        {"--level 0 --autopilot --plain", 2},
        {"--level 0 --autopilot --fast --window", 2},
        {"--level 77 --autopilot --fast", 1},
        {"--level 0 --autopilot --fast --opponent /nonexistent/run", 1},
        {"--level 0 --autopilot --newcomer --fast", 2},   // a preset of --human
        {"--level 0 --autopilot --reaction 300 --fast", 2},  // a person's limit without a person
        {"--level 0 --autopilot --human --aim-noise x --fast", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(tool(c.args).code, c.code) << c.args;
    EXPECT_EQ(tool("--help").code, 0);
}

TEST_F(LevelPlayToolTest, AFastRunEndsWithTheResultLineAndRecordsInBothFormats) {
    const std::string packed = dir + "/run.bin";
    const std::string plain = dir + "/run.json";
    const Output first = tool("--level 0 --autopilot --fast --seconds 60 --seed 1 --record '" + packed + "'");
    ASSERT_EQ(first.code, 0) << first.out;
    std::smatch m;
    // The match results point into first.out, so that string must outlive `m`. The closing \n$
    // ties the result line to the end of the output, so nothing may be printed after it.
    ASSERT_TRUE(std::regex_search(
        first.out, m,
        std::regex(
            R"(result level=0 seconds=([0-9.]+) scores=(\d+) ropes=(\d+) pushes=(\d+) resets=(\d+)\n$)")))
        << first.out;
    // Group 1 is the seconds, so group 2 is the scores.
    EXPECT_EQ(m[2], "3");
    EXPECT_NE(first.out.find("star grabbed: star_"), std::string::npos);

    // The local run file format: one zlib stream of the run's JSON text.
    const std::string bytes = read(packed);
    const std::string text = Utils::decompress_string(bytes.data(), bytes.size());
    ASSERT_FALSE(text.empty());
    StampData* run = StampData::create();
    run->fromJsonText(text);
    EXPECT_EQ(run->getVersion(), 1);
    EXPECT_FALSE(run->getRopeStamps().empty());
    EXPECT_EQ(run->getStarStamps().back().type, StampData::StarStamp::Scored);

    // The same match with --plain: JSON text.
    ASSERT_EQ(
        tool("--level 0 --autopilot --fast --seconds 60 --seed 1 --record '" + plain + "' --plain").code, 0);
    const std::string json = read(plain);
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.front(), '{');
    StampData* again = StampData::create();
    again->fromJsonText(json);
    // Both runs use seed 1 and differ only in file format, so they should record equally many
    // stamps. Only the counts are compared, not the stamps' contents.
    EXPECT_EQ(again->getRopeStamps().size(), run->getRopeStamps().size());
    EXPECT_EQ(again->getStarStamps().size(), run->getStarStamps().size());
}

// --newcomer is the player model with a newcomer's limits, each of which the limit options still change.
TEST_F(LevelPlayToolTest, TheNewcomerPresetIsThePlayerModelWithItsOwnLimits) {
    // The trailing space lets each run append its own options. Level, seed and time limit stay the
    // same throughout, so a difference in output can only come from the limits.
    const std::string match = "--level 0 --autopilot --human --fast --seconds 40 --seed 3 ";
    const Output newcomer = tool(match + "--newcomer");
    ASSERT_EQ(newcomer.code, 0) << newcomer.out;
    ASSERT_NE(newcomer.out.find("result level=0 seconds="), std::string::npos) << newcomer.out;
    const Output spelled = tool(match + "--reaction 350 --timing-noise 130 --aim-noise 28");
    EXPECT_EQ(spelled.out, newcomer.out) << "the preset's limits";
    // The plain model must play differently from the newcomer; otherwise the equal outputs above
    // would not show that the preset changes anything.
    const Output model = tool(match);
    EXPECT_NE(model.out, newcomer.out);
    // With 250, 100 and 20 given after the preset, the output must equal that of --human alone, so
    // these have to match the model's own limits.
    EXPECT_EQ(tool(match + "--newcomer --reaction 250 --timing-noise 100 --aim-noise 20").out, model.out)
        << "the options change the preset's limits";
}

}  // namespace
