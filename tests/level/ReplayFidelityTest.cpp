// A run recorded by level play and replayed as the opponent, on each of the game's levels: the enemy must
// follow it within a centimetre (95th percentile; 5 cm at worst) and score what the hero scored. Both run
// with --fast: the match clock is the time of the world's steps, so the pace of the frames changes nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

std::string run(const std::string& args, int* code) {
    char pattern[] = "/tmp/pendula-replay-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string out = dir + "/out.txt";
    const int status = std::system(
        (std::string("'") + PENDULA_TOOL + "' level play " + args + " >'" + out + "' 2>/dev/null").c_str());
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    std::filesystem::remove_all(dir);
    return text.str();
}

class ReplayFidelity : public ::testing::TestWithParam<int> {};

TEST_P(ReplayFidelity, AReplayedRunFollowsItsRecording) {
    const int level = GetParam();
    char pattern[] = "/tmp/pendula-fidelity-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/run.bin";
    const std::string common = "--level " + std::to_string(level) + " --seconds 60 --fast ";
    int code = 0;
    const std::string recorded = run(common + "--autopilot --seed 3 --record '" + file + "'", &code);
    std::smatch m;
    ASSERT_EQ(code, 0) << recorded;
    ASSERT_TRUE(std::regex_search(recorded, m, std::regex(R"(scores=(\d+) ropes=(\d+))"))) << recorded;
    const int scores = std::stoi(m[1]);
    // A run worth replaying swings from rope to rope (the levels change; the autopilot need not score).
    ASSERT_GE(std::stoi(m[2]), 3) << "the recording shows little:\n" << recorded;
    const std::string replayed = run(common + "--opponent '" + file + "'", &code);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(code, 0) << replayed;
    ASSERT_TRUE(std::regex_search(replayed, m,
                                  std::regex(R"(\nreplay samples=(\d+) p95=([0-9.]+) max=([0-9.]+)\n$)")))
        << replayed;
    EXPECT_GE(std::stoi(m[1]), 40) << replayed;
    EXPECT_LE(std::stod(m[2]), 0.01) << replayed;
    EXPECT_LE(std::stod(m[3]), 0.05) << replayed;
    int enemyScores = 0;
    for (size_t at = replayed.find("enemy scored"); at != std::string::npos;
         at = replayed.find("enemy scored", at + 1))
        ++enemyScores;
    EXPECT_EQ(enemyScores, scores) << replayed;
}

INSTANTIATE_TEST_SUITE_P(OurLevels, ReplayFidelity, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

}  // namespace
