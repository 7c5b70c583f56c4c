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

// One recording and its replay; empty when the enemy followed its recording (within 0.05 m at the 95th
// percentile, scoring what the hero scored), otherwise what went wrong.
std::string recordAndReplay() {
    char pattern[] = "/tmp/pendula-fidelity-XXXXXX";
    const std::string dir = mkdtemp(pattern);
    const std::string file = dir + "/run.bin";
    int code = 0;
    const std::string recorded =
        run("--level 0 --autopilot --seconds 5 --seed 3 --record '" + file + "'", &code);
    std::smatch m;
    const bool recordedAndScored =
        code == 0 && std::regex_search(recorded, m, std::regex(R"(scores=(\d+))")) && std::stoi(m[1]) >= 1;
    const int scores = recordedAndScored ? std::stoi(m[1]) : 0;
    const std::string replayed =
        recordedAndScored ? run("--level 0 --seconds 5 --opponent '" + file + "'", &code) : "";
    std::filesystem::remove_all(dir);
    if (!recordedAndScored) return "the recording failed or did not score:\n" + recorded;
    if (code != 0 || !std::regex_search(
                         replayed, m, std::regex(R"(\nreplay samples=(\d+) p95=([0-9.]+) max=([0-9.]+)\n$)")))
        return "replay failed:\n" + replayed;
    if (std::stoi(m[1]) < 40 || std::stod(m[2]) > 0.05)
        return "replay too far from its recording:\n" + replayed;
    // The enemy scores what the hero scored.
    int enemyScores = 0;
    for (size_t at = replayed.find("enemy scored"); at != std::string::npos;
         at = replayed.find("enemy scored", at + 1))
        ++enemyScores;
    if (enemyScores != scores) return "the enemy scored " + std::to_string(enemyScores) + ":\n" + replayed;
    return "";
}

TEST(ReplayFidelity, AReplayedRunFollowsItsRecording) {
    // Recording and replay both run on the wall clock, so a machine busy with other work can wake the worker
    // late through a whole run. A fault in the replay fails every attempt; such a stall does not.
    std::string failures;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        const std::string failure = recordAndReplay();
        if (failure.empty()) return;
        failures += "attempt " + std::to_string(attempt) + ": " + failure + "\n";
    }
    FAIL() << failures;
}

}  // namespace
