// A run recorded by level play and replayed as the opponent: the enemy must follow it. This one runs on the
// wall clock, as matches do (about 10 s), on its own.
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

TEST(ReplayFidelity, AReplayedRunFollowsItsRecording) {
    char pattern[] = "/tmp/pendula-fidelity-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/run.bin";
    int code = 0;
    const std::string recorded =
        run("--level 0 --autopilot --seconds 5 --seed 3 --record '" + file + "'", &code);
    ASSERT_EQ(code, 0) << recorded;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(recorded, m, std::regex(R"(scores=(\d+))")));
    const int scores = std::stoi(m[1]);
    ASSERT_GE(scores, 1) << recorded;

    const std::string replayed = run("--level 0 --seconds 5 --opponent '" + file + "'", &code);
    std::filesystem::remove_all(dir);
    ASSERT_EQ(code, 0) << replayed;
    ASSERT_TRUE(std::regex_search(replayed, m,
                                  std::regex(R"(\nreplay samples=(\d+) p95=([0-9.]+) max=([0-9.]+)\n$)")))
        << replayed;
    EXPECT_GE(std::stoi(m[1]), 40);
    EXPECT_LE(std::stod(m[2]), 0.05) << replayed;
    // The enemy scores what the hero scored.
    size_t enemyScores = 0;
    for (size_t at = replayed.find("enemy scored"); at != std::string::npos;
         at = replayed.find("enemy scored", at + 1))
        ++enemyScores;
    EXPECT_EQ(enemyScores, static_cast<size_t>(scores)) << replayed;
}

}  // namespace
