#pragma once

#include <string>
#include <vector>

namespace tool {

// Exit codes shared by every subcommand.
constexpr int kExitOk = 0;
constexpr int kExitBadInput = 1;
constexpr int kExitUsage = 2;

// One top-level subcommand of pendula-tool ("settings", "run", "text", ...).
struct ToolCommand {
    const char* name;
    const char* summary;  // one line for the overall --help
    const char* usage;    // the full --help text of this subcommand
    // Runs with the arguments after the subcommand's name; returns the exit code.
    int (*run)(const std::vector<std::string>& args);
};

// Adds a subcommand; called from static initialisers (see PENDULA_TOOL_COMMAND).
bool registerToolCommand(const ToolCommand& command);

// Prints `message` and the subcommand's usage to standard error; returns kExitUsage.
int usageError(const ToolCommand& command, const std::string& message);

// True when `args` asks for help (-h or --help anywhere).
bool wantsHelp(const std::vector<std::string>& args);

// The game's package: the installed one beside the tool when it exists, otherwise the build tree's.
std::string packageDirectory();

}  // namespace tool

// Registers a subcommand defined in one source file of tools/commands/.
#define PENDULA_TOOL_COMMAND(var, ...) \
    static const bool var##_registered = ::tool::registerToolCommand(::tool::ToolCommand{__VA_ARGS__})
