// pendula-tool run: local run files (zlib streams of a recorded run's JSON) and run JSON.
#include <algorithm>

#include "game/match/LevelDataProxy.h"
#include "game/match/StampData.h"
#include "game/util/Utils.h"
#include "tools/ToolCommand.h"
#include "tools/commands/DataFiles.h"

namespace {

// Carries out one of four actions on a recorded run, held in a StampData object. unpack and stats
// fill it through readRunFile, which inflates a file, while pack and mirror fill it from JSON on
// standard input. The result is then printed as JSON, written compressed, or summed up as counts.
// runRun checks the action and the argument count before a file is opened, and passes the exit
// code of the chosen action through tool::data::finish.
int runRun(const std::vector<std::string>& arguments);

const tool::ToolCommand kRun{
    "run", "unpack, pack, mirror or describe recorded runs",
    "usage: pendula-tool run unpack FILE          a local run file (stamp_N.txt) to JSON\n"
    "       pendula-tool run pack FILE < run.json JSON on standard input to a local run file\n"
    "       pendula-tool run mirror < run.json    the run mirrored for the other side, as JSON\n"
    "       pendula-tool run stats FILE           stamp counts, duration and boosts of a run file\n"
    "                                            (compressed, or plain run JSON)\n"
    "\n"
    "Printed JSON is the run as the game reads and writes it.\n"
    "Exit codes: 0 ok, 1 bad input, 2 bad usage.",
    runRun};
PENDULA_TOOL_COMMAND(run, kRun);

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
    const std::string json = Utils::decompress_string(content->data(), content->size());
    // Empty text stands for a failed inflate, so a stream that inflates to nothing is refused in
    // the same way.
    if (!json.empty() && run->fromJsonText(json)) return true;
    // Here the raw bytes of the file are parsed as they are. Only stats asks for this, so unpack
    // refuses a file that is already plain JSON.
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

int pack(const std::string& path) {
    auto* run = StampData::create();
    if (!readRunFromInput(run)) return badInput("standard input is not a JSON object");
    // The parsed run is written out again as JSON before packing, so the spacing and layout of the
    // input do not reach the file.
    const std::string packed = Utils::compress_string(run->toJsonText(), LevelDataProxy::kCompressionLevel);
    return tool::data::writeFile(packed, path) ? tool::kExitOk : tool::kExitBadInput;
}

int mirror() {
    auto* run = StampData::create();
    if (!readRunFromInput(run)) return badInput("standard input is not a JSON object");
    // The run is changed in place, so this has to come before toJsonText.
    run->invert();
    std::printf("%s\n", run->toJsonText().c_str());
    return tool::kExitOk;
}

template <typename T>
float lastTime(const std::vector<T>& list, float latest) {
    // The list need not be sorted, and an empty one leaves latest as it was. With latest 2.5 and
    // times 1.0, 4.0 and 3.0 the result is 4.0.
    for (const T& stamp : list) latest = std::max(latest, stamp.time);
    return latest;
}

int stats(const std::string& path) {
    auto* run = StampData::create();
    std::string error;
    if (!readRunFile(path, run, true, error)) return badInput(error);
    size_t releases = 0;
    // A rope stamp that is not a release counts as a shot, so shots are found by subtraction
    // below: 10 stamps with 4 releases print as 6 shots.
    for (const auto& rope : run->getRopeStamps()) releases += rope.isRelease() ? 1 : 0;
    size_t stars[3] = {0, 0, 0};
    size_t otherStars = 0;
    for (const auto& star : run->getStarStamps()) {
        // The range check keeps the index inside the three slots. Types 0, 1 and 2 print as
        // created, grabbed and scored, so a type of 3 or -1 goes to the unknown count.
        if (star.type >= 0 && star.type <= 2)
            ++stars[star.type];
        else
            ++otherStars;
    }
    // Duration is the latest time found in the five lists, not a sum. Each call passes on the
    // maximum so far, and a run without stamps gives 0.000.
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

int runRun(const std::vector<std::string>& args) {
    if (args.empty()) return tool::usageError(kRun, "missing action");
    const std::string& action = args[0];
    // mirror is handled first because it stands alone, while the other actions need exactly one
    // FILE after them.
    if (action == "mirror") {
        if (args.size() != 1) return tool::usageError(kRun, "mirror reads standard input and takes no file");
        return tool::data::finish(mirror());
    }
    // The name is checked before the count, so a mistyped action is reported as unknown even when
    // its FILE is missing too.
    if (action != "unpack" && action != "pack" && action != "stats")
        return tool::usageError(kRun, "unknown action '" + action + "'");
    if (args.size() != 2) return tool::usageError(kRun, action + " takes one FILE");
    if (action == "unpack") return tool::data::finish(unpack(args[1]));
    if (action == "pack") return tool::data::finish(pack(args[1]));
    return tool::data::finish(stats(args[1]));
}

}  // namespace
