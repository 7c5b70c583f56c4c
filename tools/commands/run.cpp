// pendula-tool run: local run files (zlib streams of a recorded run's JSON) and run JSON.
#include <algorithm>
#include <cstdlib>
#include <map>

#include "engine/base/ArgumentCursor.h"
#include "game/match/LevelDataProxy.h"
#include "game/util/Utils.h"
#include "game/verify/RunVerifier.h"
#include "protocol/StampData.h"
#include "tools/ToolCommand.h"
#include "tools/commands/DataFiles.h"

namespace {

// Declared ahead because kRun stores its address, while the definition at the end of the namespace
// needs kRun for its usage errors. From there control goes to one function for each action. Each
// one creates a StampData, fills it from FILE or standard input, prints or writes its result and
// returns an exit code.
int runRun(const std::vector<std::string>& arguments);

// The options, output lines and exit codes in this text are written by hand, so a change in
// verify() or runRun() needs the same change here.
const tool::ToolCommand kRun{
    "run", "unpack, pack, mirror or describe recorded runs",
    "usage: pendula-tool run unpack FILE          a local run file (stamp_N.txt) to JSON\n"
    "       pendula-tool run pack FILE < run.json JSON on standard input to a local run file\n"
    "       pendula-tool run mirror < run.json    the run mirrored for the other side, as JSON\n"
    "       pendula-tool run stats FILE           stamp counts, duration and boosts of a run file\n"
    "                                            (compressed, or plain run JSON)\n"
    "       pendula-tool run verify FILE --level N [--score S --time MS [--opponent-first]]\n"
    "                                            [--package DIR] [--deviations]\n"
    "                                            re-simulates a run as the server does (FILE either\n"
    "                                            format, as sent: mirrored); the claim defaults to\n"
    "                                            the run's own points and time; --opponent-first: the\n"
    "                                            opponent won at MS; --deviations prints every one\n"
    "\n"
    "Printed JSON is the run as the game reads and writes it. verify prints\n"
    "  verdict accepted|refused [reason]\n"
    "  deviation stamps=K max=X p99=Y speed-max=V   (metres, m/s)\n"
    "  simulated score=S time=MS\n"
    "Exit codes: 0 ok (verify: accepted), 1 bad input (verify: refused), 2 bad usage.",
    runRun};
PENDULA_TOOL_COMMAND(run, kRun);

// Gives back the exit code, so that callers can report and leave in one return statement. The
// message goes to standard error because standard output may be redirected to hold JSON.
int badInput(const std::string& message) {
    std::fprintf(stderr, "pendula-tool run: %s\n", message.c_str());
    return tool::kExitBadInput;
}

// Reads a compressed run file into `run`; false with a message when it is not one.
bool readRunFile(const std::string& path, StampData* run, bool allowPlainJson, std::string& error) {
    const auto content = tool::data::readFile(path);
    if (!content) {
        error = "cannot read " + path;
        return false;
    }
    // An empty result counts as "does not inflate", and the choice of message below relies on that
    // too.
    const std::string json = Utils::decompress_string(content->data(), content->size());
    if (!json.empty() && run->fromJsonText(json)) return true;
    // Tried second, on the raw bytes, so a compressed file is always read as such first. Only
    // stats and verify allow it; unpack refuses a file that is already plain JSON.
    if (allowPlainJson && run->fromJsonText(*content)) return true;
    error = path + (json.empty() ? " is not a run file (it does not inflate)"
                                 : " is not a run file (it inflates to text that is not run JSON)");
    return false;
}

int unpack(const std::string& path) {
    auto* run = StampData::create();
    std::string error;
    if (!readRunFile(path, run, false, error)) return badInput(error);
    std::printf("%s\n", run->toJsonText().c_str());
    return tool::kExitOk;
}

bool readRunFromInput(StampData* run) {
    return run->fromJsonText(tool::data::readStandardInput());
}

// The input is parsed before the file is written, so input that is not a run leaves an existing
// FILE as it was.
int pack(const std::string& path) {
    auto* run = StampData::create();
    if (!readRunFromInput(run)) return badInput("standard input is not a JSON object");
    // Packs the text that toJsonText() writes from the parsed run, not the bytes that were read.
    const std::string packed = Utils::compress_string(run->toJsonText(), LevelDataProxy::kCompressionLevel);
    return tool::data::writeFile(packed, path) ? tool::kExitOk : tool::kExitBadInput;
}

int mirror() {
    auto* run = StampData::create();
    if (!readRunFromInput(run)) return badInput("standard input is not a JSON object");
    // Changes the run in place, so it has to come between reading and printing.
    run->invert();
    std::printf("%s\n", run->toJsonText().c_str());
    return tool::kExitOk;
}

// Takes the latest time so far and returns it raised by any later stamp, so calls can be chained
// over lists of different stamp types. With latest 4.0 and stamps at 3.5 and 6.2 it returns 6.2;
// an empty list returns latest unchanged. It looks at every stamp, so the list need not be sorted.
template <typename T>
float lastTime(const std::vector<T>& list, float latest) {
    for (const T& stamp : list) latest = std::max(latest, stamp.time);
    return latest;
}

int stats(const std::string& path) {
    auto* run = StampData::create();
    std::string error;
    if (!readRunFile(path, run, true, error)) return badInput(error);
    // Only releases are counted; every other rope stamp is printed as a shot. Nine stamps with 4
    // releases give 5 shots.
    size_t releases = 0;
    for (const auto& rope : run->getRopeStamps()) releases += rope.isRelease() ? 1 : 0;
    size_t stars[3] = {0, 0, 0};
    size_t otherStars = 0;
    for (const auto& star : run->getStarStamps()) {
        // The type comes from the file and is used as an index, so the range test must stay in
        // step with the size of stars. Types such as -1 or 3 go to otherStars, which keeps the
        // four printed counts adding up to the total.
        if (star.type >= 0 && star.type <= 2)
            ++stars[star.type];
        else
            ++otherStars;
    }
    // Starts at zero, so a run without stamps lasts 0.000 s. The duration is the latest time found
    // in any of the five lists, not the time of the last stamp of one of them.
    float duration = 0.0f;
    duration = lastTime(run->getStateStamps(), duration);
    duration = lastTime(run->getRopeStamps(), duration);
    duration = lastTime(run->getForceStamps(), duration);
    duration = lastTime(run->getRopeLengthStamps(), duration);
    duration = lastTime(run->getStarStamps(), duration);
    const auto& config = run->getConfigStamp();
    std::printf("version %d\n", run->getVersion());
    std::printf("state stamps %zu\n", run->getStateStamps().size());
    std::printf("rope stamps %zu (%zu shots, %zu releases)\n", run->getRopeStamps().size(),
                run->getRopeStamps().size() - releases, releases);
    std::printf("force stamps %zu\n", run->getForceStamps().size());
    std::printf("rope length stamps %zu\n", run->getRopeLengthStamps().size());
    std::printf("star stamps %zu (%zu created, %zu grabbed, %zu scored, %zu unknown)\n",
                run->getStarStamps().size(), stars[0], stars[1], stars[2], otherStars);
    std::printf("duration %.3f s\n", double(duration));
    std::printf("config magnet=%s funnel=%s catapult=%s\n", config.magnet ? "true" : "false",
                config.funnel ? "true" : "false", config.catapult ? "true" : "false");
    return tool::kExitOk;
}

int verify(const std::vector<std::string>& args) {
    std::string file, package = tool::packageDirectory();
    // -1 means "not given". number() refuses negative values, so an option on the command line
    // can't be mistaken for a missing one.
    long level = -1, score = -1, timeMs = -1;
    bool opponentFirst = false, all = false;
    // Starts at 1 because args still holds the action name at index 0.
    for (engine::ArgumentCursor cursor(args, 1); cursor.next();) {
        const std::string& arg = cursor.current();
        // Reads the value after the current option. It fails when there is none, when characters
        // are left over (12x stops at the x) or when the number is outside 0 to 1000000. The upper
        // bound also makes the later casts to int32_t lossless. On failure out may already be
        // changed, so callers must return at once.
        auto number = [&cursor](long& out) {
            std::string text;
            if (!cursor.value(text)) return false;
            char* end = nullptr;
            out = std::strtol(text.c_str(), &end, 10);
            return *end == '\0' && out >= 0 && out <= 1000000;
        };
        if (arg == "--level") {
            if (!number(level)) return tool::usageError(kRun, "--level takes a level number");
        } else if (arg == "--score") {
            if (!number(score) || score > 3) return tool::usageError(kRun, "--score takes 0 to 3");
        } else if (arg == "--time") {
            if (!number(timeMs)) return tool::usageError(kRun, "--time takes milliseconds");
        } else if (arg == "--package") {
            if (!cursor.value(package)) return tool::usageError(kRun, "--package takes a directory");
        } else if (arg == "--opponent-first") {
            opponentFirst = true;
        } else if (arg == "--deviations") {
            // The first argument without leading dashes becomes the file. A second one fails the
            // empty() test and ends as an unknown argument.
            all = true;
        } else if (file.empty() && arg.rfind("--", 0) != 0) {
            file = arg;
        } else {
            return tool::usageError(kRun, "unknown argument '" + arg + "'");
        }
    }
    if (file.empty() || level < 0) return tool::usageError(kRun, "verify takes FILE and --level N");
    // The two comparisons differ only when exactly one option was given.
    if ((score < 0) != (timeMs < 0)) return tool::usageError(kRun, "--score and --time go together");
    // Testing score alone is enough, since the line above has made sure that the time is there
    // whenever the score is.
    if (opponentFirst && score < 0) return tool::usageError(kRun, "--opponent-first needs --score and --time");
    auto* run = StampData::create();
    std::string error;
    if (!readRunFile(file, run, true, error)) return badInput(error);
    std::map<int32_t, std::string> scenes = RunVerifier::readScenes(package, error);
    // Must come before the scene is read with operator[], which would insert an empty scene for a
    // missing level instead of failing.
    if (!scenes.count(static_cast<int32_t>(level)))
        return badInput("no scene of level " + std::to_string(level) + " in " + package);
    // The verifier gets the scene of the requested level only, whatever else the package holds.
    const RunVerifier verifier({{static_cast<int32_t>(level), scenes[static_cast<int32_t>(level)]}});
    // The claim is first derived from the run itself; score, time and who ended the match are
    // replaced together, and only when given on the command line.
    RunClaim claim = RunClaim::ofRun(*run, static_cast<int>(level));
    if (score >= 0) {
        claim.score = static_cast<int32_t>(score);
        claim.timeMs = static_cast<int32_t>(timeMs);
        claim.endedByOpponent = opponentFirst;
    }
    const RunVerdict verdict = verifier.verify(*run, claim);
    if (all) {
        for (float deviation : verdict.deviations) std::printf("%.6f\n", double(deviation));
    }
    std::printf("verdict %s%s%s\n", verdict.accepted ? "accepted" : "refused", verdict.reason.empty() ? "" : " ",
                verdict.reason.c_str());
    std::printf("deviation stamps=%zu max=%.6f p99=%.6f speed-max=%.6f\n", verdict.deviations.size(),
                double(verdict.maxDeviation), double(verdict.p99Deviation), double(verdict.maxSpeedDeviation));
    std::printf("simulated score=%d time=%d\n", verdict.score, verdict.timeMs);
    // A refused run shares its exit code with unreadable input, so a script has to look for the
    // verdict line to tell them apart.
    return verdict.accepted ? tool::kExitOk : tool::kExitBadInput;
}

int runRun(const std::vector<std::string>& args) {
    if (args.empty()) return tool::usageError(kRun, "missing action");
    const std::string& action = args[0];
    // Handled before the argument counts are checked, because verify parses its own options and
    // may have many arguments.
    if (action == "verify") return tool::data::finish(verify(args));
    if (action == "mirror") {
        if (args.size() != 1) return tool::usageError(kRun, "mirror reads standard input and takes no file");
        return tool::data::finish(mirror());
    }
    // The name is checked before the count, so a mistyped action is reported as unknown whatever
    // follows it.
    if (action != "unpack" && action != "pack" && action != "stats")
        return tool::usageError(kRun, "unknown action '" + action + "'");
    // Two means the action and its FILE.
    if (args.size() != 2) return tool::usageError(kRun, action + " takes one FILE");
    if (action == "unpack") return tool::data::finish(unpack(args[1]));
    if (action == "pack") return tool::data::finish(pack(args[1]));
    // Only stats can reach this line, as the check above let through three names and two have
    // returned. A new action needs both its name in that check and its own branch.
    return tool::data::finish(stats(args[1]));
}

}  // namespace
