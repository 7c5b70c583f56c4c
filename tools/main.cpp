// pendula-tool: the game library, headless, for the people who make and debug the game.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/io/ProgramPaths.h"
#include "tools/ToolCommand.h"

namespace tool {

namespace {
// Keeps the table of commands and sends the program's arguments to one of them.
// registerToolCommand fills the table, and main looks up the first argument there and calls the
// run function it finds with the rest. The table is a local static, built on first use, so
// commands can register before main starts, in whatever order their files are initialised.
std::map<std::string, ToolCommand>& commands() {
    static std::map<std::string, ToolCommand> all;
    return all;
}

void printOverview(FILE* out) {
    std::fprintf(out, "usage: pendula-tool COMMAND [ARGS...]\n\ncommands:\n");
    // The map is sorted by name, so the list is alphabetical whatever the order of registration.
    for (const auto& [name, command] : commands())
        std::fprintf(out, "  %-10s %s\n", name.c_str(), command.summary);
    std::fprintf(out, "\n'pendula-tool COMMAND --help' describes one command.\n");
}
}  // namespace

bool registerToolCommand(const ToolCommand& command) {
    // The command is stored as a copy under its name, and a second one with the same name replaces
    // the first.
    commands()[command.name] = command;
    return true;
}

int usageError(const ToolCommand& command, const std::string& message) {
    std::fprintf(stderr, "pendula-tool %s: %s (see 'pendula-tool %s --help')\n", command.name, message.c_str(),
                 command.name);
    return kExitUsage;
}

bool wantsHelp(const std::vector<std::string>& args) {
    // Help is found at any position, so "run pack FILE --help" prints the usage text and runs
    // nothing.
    return std::any_of(args.begin(), args.end(),
                       [](const std::string& a) { return a == "-h" || a == "--help"; });
}

std::string packageDirectory() {
    return engine::findDataDirectory(PENDULA_INSTALLED_PACKAGE, PENDULA_PACKAGE_DIR);
}

}  // namespace tool

int main(int argc, char** argv) {
    using namespace tool;
    if (argc < 2) {
        std::fprintf(stderr, "pendula-tool: a command is needed (see 'pendula-tool --help')\n");
        return kExitUsage;
    }
    std::string name = argv[1];
    if (name == "-h" || name == "--help" || name == "help") {
        printOverview(stdout);
        return kExitOk;
    }
    if (name == "--version") {
        std::printf("pendula-tool %s\n", PENDULA_VERSION);
        return kExitOk;
    }
    auto it = commands().find(name);
    if (it == commands().end()) {
        std::fprintf(stderr, "pendula-tool: unknown command '%s' (see 'pendula-tool --help')\n", name.c_str());
        return kExitUsage;
    }
    // The program name and the command name are left out, so a command sees its action as args[0].
    std::vector<std::string> args(argv + 2, argv + argc);
    if (wantsHelp(args)) {
        std::printf("%s\n", it->second.usage);
        return kExitOk;
    }
    return it->second.run(args);
}
