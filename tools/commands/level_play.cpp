// pendula-tool level play: runs a level headless with the real frame loop, the stamp worker recording the
// hero and replaying an opponent, and the autopilot (or, in a window, a person) at the controls.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/app/Director.h"
#include "game/level/HeadlessMatch.h"
#include "game/util/Utils.h"
#include "tools/ToolCommand.h"
#include "tools/commands/LevelVerb.h"

namespace {

constexpr const char* kUsage =
    "usage: pendula-tool level play --level N [--autopilot] [--seconds S] [--record FILE [--plain]]\n"
    "                               [--opponent FILE] [--funnel] [--magnet] [--catapult] [--fast]\n"
    "                               [--seed N] [--package DIR] [--quiet] [--trace]\n"
    "\n"
    "Runs level N for S seconds of match time (180 by default; the match also ends when the hero has\n"
    "scored 3) at 60 frames per second, paced to the wall clock as the match clock is, so a run of S "
    "seconds\n"
    "takes S seconds. The stamp worker records the hero and replays the opponent.\n"
    "  --autopilot    the autopilot plays the hero (without it the hero does nothing headless)\n"
    "  --record FILE  writes the hero's run, mirrored for the other side, in the local run file format\n"
    "                 (zlib-compressed JSON, level 9); with --plain as JSON text\n"
    "  --opponent FILE  replays a run (either format) as the enemy and reports how closely it follows it\n"
    "  --funnel, --magnet, --catapult  the hero's boosts\n"
    "  --fast         runs the frames back to back: quick, but the match clock then lags the frames, so a\n"
    "                 run recorded or replayed this way does not keep its timing\n"
    "  --seed N       draws the stars on offer from this seed (default: the clock)\n"
    "  --package DIR  the game package (default: the build's)\n"
    "  --quiet        only the result lines\n"
    "  --trace        also every change of what the autopilot is doing\n"
    "Prints the events (ropes, stars, scores, resets) and, with an opponent,\n"
    "  replay-all samples=M p95=X max=Y   (metres between the enemy and its run at every state stamp)\n"
    "then one line\n"
    "  result level=N seconds=S scores=K ropes=R pushes=P resets=Q\n"
    "and with an opponent\n"
    "  replay samples=M p95=X max=Y       (as replay-all where the two compare: not right after a jump of\n"
    "                                      the run, a reset or a portal exit, nor after the enemy's own\n"
    "                                      portal trip, which follows its own rules)";

struct Arguments {
    int level = -1;
    bool autopilot = false;
    double seconds = 180.0;
    std::string record;
    bool plain = false;
    std::string opponent;
    bool magnet = false, funnel = false, catapult = false;
    bool fast = false;
    bool quiet = false;
    bool trace = false;
    long seed = -1;
    std::string package = PENDULA_PACKAGE_DIR;
};

bool parseNumber(const std::string& text, double& out) {
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0' && std::isfinite(out);
}

// Returns an empty string when the arguments are fine, else what is wrong.
std::string parse(const std::vector<std::string>& args, Arguments& a) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) return false;
            out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--level") {
            double level;
            if (!value(text) || !parseNumber(text, level) || level < 0 || level != std::floor(level) ||
                level > 1e6)
                return "--level takes a level number";
            a.level = static_cast<int>(level);
        } else if (arg == "--seconds") {
            if (!value(text) || !parseNumber(text, a.seconds) || a.seconds <= 0.0 || a.seconds > 3600.0)
                return "--seconds takes a positive number of seconds (at most 3600)";
        } else if (arg == "--record") {
            if (!value(a.record)) return "--record takes a file";
        } else if (arg == "--opponent") {
            if (!value(a.opponent)) return "--opponent takes a file";
        } else if (arg == "--seed") {
            double seed;
            if (!value(text) || !parseNumber(text, seed) || seed < 0 || seed != std::floor(seed) ||
                seed > 2e9)
                return "--seed takes a whole number";
            a.seed = static_cast<long>(seed);
        } else if (arg == "--package") {
            if (!value(a.package)) return "--package takes a directory";
        } else if (arg == "--autopilot") {
            a.autopilot = true;
        } else if (arg == "--plain") {
            a.plain = true;
        } else if (arg == "--magnet") {
            a.magnet = true;
        } else if (arg == "--funnel") {
            a.funnel = true;
        } else if (arg == "--catapult") {
            a.catapult = true;
        } else if (arg == "--fast") {
            a.fast = true;
        } else if (arg == "--trace") {
            a.trace = true;
        } else if (arg == "--quiet") {
            a.quiet = true;
        } else {
            return "unknown argument '" + arg + "'";
        }
    }
    if (a.level < 0) return "--level is required";
    if (a.plain && a.record.empty()) return "--plain goes with --record";
    return "";
}

bool readFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    out = bytes.str();
    return true;
}

// A run file is either JSON text or the local run file format (one zlib stream of it).
std::string runText(const std::string& bytes) {
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    if (first != std::string::npos && bytes[first] == '{') return bytes;
    return Utils::decompress_string(bytes.data(), bytes.size());
}

float percentile(std::vector<float> values, double share) {
    if (values.empty()) return 0.0f;
    std::sort(values.begin(), values.end());
    const size_t index = static_cast<size_t>(std::ceil(share * static_cast<double>(values.size()))) - 1;
    return values[std::min(index, values.size() - 1)];
}

int play(const std::vector<std::string>& args) {
    if (tool::wantsHelp(args)) {
        std::printf("%s\n", kUsage);
        return tool::kExitOk;
    }
    Arguments a;
    const std::string problem = parse(args, a);
    if (!problem.empty()) {
        std::fprintf(stderr, "pendula-tool level play: %s\n\n%s\n", problem.c_str(), kUsage);
        return tool::kExitUsage;
    }
    HeadlessMatch::Options options;
    options.level = a.level;
    options.packageDir = a.package;
    options.autopilot = a.autopilot;
    options.magnet = a.magnet;
    options.funnel = a.funnel;
    options.catapult = a.catapult;
    if (!a.opponent.empty()) {
        std::string bytes;
        if (!readFile(a.opponent, bytes)) {
            std::fprintf(stderr, "pendula-tool level play: cannot read %s\n", a.opponent.c_str());
            return tool::kExitBadInput;
        }
        options.opponent = runText(bytes);
    }

    HeadlessMatch match;
    std::string error;
    if (!match.load(options, &error)) {
        std::fprintf(stderr, "pendula-tool level play: %s\n", error.c_str());
        return tool::kExitBadInput;
    }
    // The stars on offer are drawn at random; a seed makes a run repeatable.
    if (a.seed >= 0) srand48(a.seed);
    const float dt = 1.0f / 60.0f;
    engine::Director::getInstance()->setAnimationInterval(dt);
    const long frames = std::lround(a.seconds * 60.0);
    match.start();
    std::string status;
    size_t traced = 0;
    for (long k = 0; k < frames && match.getScores() < 3; ++k) {
        if (!a.fast) match.waitForFrame(k);
        match.frame(dt);
        if (a.trace) {
            const auto& errors = match.getReplayErrors();
            for (; traced < errors.size(); ++traced) {
                std::printf("%8.2f s  replay: %.4f m off\n", static_cast<double>(match.getTime()),
                            static_cast<double>(errors[traced]));
            }
        }
        if (a.trace && match.getAutopilotStatus() != status) {
            status = match.getAutopilotStatus();
            std::printf("%8.2f s  autopilot: %s\n", static_cast<double>(match.getTime()), status.c_str());
        }
        if (!a.quiet) {
            for (const auto& event : match.takeEvents())
                std::printf("%8.2f s  %s\n", event.time, event.what.c_str());
        }
    }
    const std::string run = match.finish();
    if (!a.record.empty()) {
        const std::string bytes = a.plain ? run : Utils::compress_string(run, 9);
        std::ofstream out(a.record, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out || bytes.empty()) {
            std::fprintf(stderr, "pendula-tool level play: cannot write %s\n", a.record.c_str());
            return tool::kExitBadInput;
        }
    }
    auto replayLine = [](const char* prefix, const std::vector<float>& errors) {
        const float worst = errors.empty() ? 0.0f : *std::max_element(errors.begin(), errors.end());
        std::printf("%s samples=%zu p95=%.4f max=%.4f\n", prefix, errors.size(),
                    static_cast<double>(percentile(errors, 0.95)), static_cast<double>(worst));
    };
    // Every stamp, for the record; the last line counts the stamps where enemy and run compare.
    if (!a.opponent.empty()) replayLine("replay-all", match.getReplayErrors());
    std::printf("result level=%d seconds=%.2f scores=%d ropes=%d pushes=%d resets=%d\n", a.level,
                static_cast<double>(match.getTime()), match.getScores(), match.getRopes(), match.getPushes(),
                match.getResets());
    if (!a.opponent.empty()) replayLine("replay", match.getComparableReplayErrors());
    return tool::kExitOk;
}

}  // namespace

PENDULA_LEVEL_VERB(play, "play",
                   "play --level N [--autopilot] [--seconds S] [--record FILE] [--opponent FILE] ...\n"
                   "               runs the level headless with the stamp worker; see 'level play --help'",
                   play);
