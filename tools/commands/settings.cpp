// pendula-tool settings: read and write the protected settings file "settings.bin".
#include "game/online/Settings.h"
#include "engine/base/Ref.h"
#include "game/util/Utils.h"
#include "tools/ToolCommand.h"
#include "tools/commands/DataFiles.h"

namespace {

// Turns a protected settings file into JSON and back, with a Settings object in the middle in both
// directions. runSettings takes the config option out of the arguments, loads that config, and
// only then calls show or write, because the encryption calls depend on the shared key it
// supplies.
int runSettings(const std::vector<std::string>& arguments);

const tool::ToolCommand kSettings{
    "settings", "show or write a protected settings file (settings.bin)",
    "usage: pendula-tool settings show FILE [--config CONFIG]\n"
    "       pendula-tool settings write FILE [--config CONFIG] < settings.json\n"
    "\n"
    "show   decrypts FILE and prints its settings JSON as the game reads it\n"
    "write  reads settings JSON on standard input and writes FILE protected as the game does\n"
    "\n"
    "The shared key comes from CONFIG (default: the package's config.json).\n"
    "Exit codes: 0 ok, 1 bad input, 2 bad usage.",
    runSettings};
PENDULA_TOOL_COMMAND(settings, kSettings);

int usage(const std::string& message) {
    return tool::usageError(kSettings, message);
}

int show(const std::string& path) {
    const auto content = tool::data::readFile(path);
    if (!content) {
        std::fprintf(stderr, "pendula-tool settings: cannot read %s\n", path.c_str());
        return tool::kExitBadInput;
    }
    const std::string json = Utils::xxTeaDecrypt(*content);
    auto* settings = Settings::create();
    // Decryption that yields nothing and text that Settings cannot parse end in the same message,
    // since a wrong key can show up either way.
    if (json.empty() || !settings->fromJsonString(json)) {
        std::fprintf(stderr,
                     "pendula-tool settings: %s is not a settings file protected with this shared key\n",
                     path.c_str());
        return tool::kExitBadInput;
    }
    std::printf("%s\n", settings->toJsonString().c_str());
    return tool::kExitOk;
}

int write(const std::string& path) {
    auto* settings = Settings::create();
    // Input is parsed before the file is touched, so bad JSON leaves an existing settings file as
    // it was.
    if (!settings->fromJsonString(tool::data::readStandardInput())) {
        std::fprintf(stderr, "pendula-tool settings: standard input is not a JSON object\n");
        return tool::kExitBadInput;
    }
    // What gets encrypted is the JSON that Settings writes, not the text that was typed.
    const std::string text = Utils::xxTeaEncrypt(settings->toJsonString());
    return tool::data::writeFile(text, path) ? tool::kExitOk : tool::kExitBadInput;
}

int runSettings(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    std::string configPath, error;
    // The option is cut out of a copy, so "show FILE --config CONFIG" shrinks from four arguments
    // to two and the count below holds with or without it.
    if (!tool::data::takeConfigOption(args, configPath, error)) return usage(error);
    if (args.size() != 2 || (args[0] != "show" && args[0] != "write"))
        return usage(args.empty() ? "missing action" : "expected show FILE or write FILE");
    if (!tool::data::loadConfig(configPath)) return tool::kExitBadInput;
    return tool::data::finish(args[0] == "show" ? show(args[1]) : write(args[1]));
}

}  // namespace
