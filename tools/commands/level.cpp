// pendula-tool level: work on the game's level scenes. Each verb is its own file (level_<verb>.cpp)
// that registers itself with PENDULA_LEVEL_VERB; this file only dispatches.
#include <cstdio>
#include <map>
#include <string>

#include "tools/ToolCommand.h"
#include "tools/commands/LevelVerb.h"

namespace tool {

namespace {
// Keeps the table of level verbs and runs the one named by the first argument. Verbs add
// themselves from static initialisers in other source files, whose order is not fixed, so the
// table is a function-local static that is built at first use.
std::map<std::string, LevelVerb>& verbs() {
    static std::map<std::string, LevelVerb> all;
    return all;
}

void printVerbs(FILE* out) {
    std::fprintf(out, "usage: pendula-tool level VERB ARGS...\n\nverbs:\n");
    for (const auto& entry : verbs()) std::fprintf(out, "  %s\n", entry.second.usage);
}

int run(const std::vector<std::string>& args);

const ToolCommand kLevel{
    "level", "check (and run) the game's level scenes",
    "usage: pendula-tool level VERB ARGS...\n"
    "\n"
    "  check FILE   reports every missing or misnamed item of the level naming conventions\n"
    "               and every asymmetry between the two sides; exit 1 when it finds any\n"
    "  verbs        lists every verb this build has",
    run};

int run(const std::vector<std::string>& args) {
    if (args.empty()) return usageError(kLevel, "expected a verb");
    // Answered before the table is searched, so a registered verb of this name would not be
    // reached.
    if (args[0] == "verbs") {
        printVerbs(stdout);
        return kExitOk;
    }
    auto it = verbs().find(args[0]);
    if (it == verbs().end()) {
        std::fprintf(stderr, "pendula-tool level: unknown verb '%s'\n\n", args[0].c_str());
        printVerbs(stderr);
        return kExitUsage;
    }
    // The verb gets only what follows its own name, which may be an empty list.
    return it->second.run(std::vector<std::string>(args.begin() + 1, args.end()));
}
}  // namespace

bool registerLevelVerb(const LevelVerb& verb) {
    // Registering a name twice keeps the later entry. The result only gives the macro's static
    // constant a value.
    verbs()[verb.name] = verb;
    return true;
}

}  // namespace tool

PENDULA_TOOL_COMMAND(level, tool::kLevel);
