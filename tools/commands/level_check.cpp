// pendula-tool level check FILE: the level naming conventions and the mirror symmetry of one scene.
#include <cstdio>

#include "engine/physics/RubeScene.h"
#include "tools/ToolCommand.h"
#include "tools/commands/LevelChecker.h"
#include "tools/commands/LevelVerb.h"

namespace {

// Loads one scene file, gathers the checker's problems and the loader's warnings in one list and
// prints each after the file name. A file that does not load is reported on standard error and
// findings on standard output, but both return the same exit code.
int check(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: pendula-tool level check FILE\n");
        return tool::kExitUsage;
    }
    std::string error;
    auto scene = engine::RubeScene::fromFile(args[0], &error);
    if (!scene) {
        std::fprintf(stderr, "pendula-tool level check: %s: %s\n", args[0].c_str(), error.c_str());
        return tool::kExitBadInput;
    }
    std::vector<std::string> problems = tool::LevelChecker::check(*scene);
    // A loader warning alone is enough to fail the check, and the prefix tells it from a finding
    // of the checker.
    for (const std::string& warning : scene->warnings()) problems.push_back("loader: " + warning);
    for (const std::string& p : problems) std::printf("%s: %s\n", args[0].c_str(), p.c_str());
    if (!problems.empty()) {
        std::printf("%s: %zu problem%s\n", args[0].c_str(), problems.size(), problems.size() == 1 ? "" : "s");
        return tool::kExitBadInput;
    }
    std::printf("%s: ok\n", args[0].c_str());
    return tool::kExitOk;
}

}  // namespace

PENDULA_LEVEL_VERB(check, "check",
                   "check FILE   naming conventions and mirror symmetry; exit 1 on any problem", check);
