#pragma once

#include <string>
#include <vector>

namespace tool {

// One verb of `pendula-tool level` ("check", ...); each verb lives in its own source file.
struct LevelVerb {
    const char* name;
    const char* usage;  // "check FILE   reports ..." lines for the level command's --help
    // Runs with the arguments after the verb; returns the tool's exit code.
    int (*run)(const std::vector<std::string>& args);
};

// Adds a verb; called from static initialisers (see PENDULA_LEVEL_VERB).
bool registerLevelVerb(const LevelVerb& verb);

}  // namespace tool

// Registers a verb of the level command, defined in one source file of tools/commands/.
#define PENDULA_LEVEL_VERB(var, ...) \
    static const bool var##_level_verb = ::tool::registerLevelVerb(::tool::LevelVerb{__VA_ARGS__})
