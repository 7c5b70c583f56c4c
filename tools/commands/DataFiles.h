#pragma once

// Small input and output helpers of the data subcommands (settings, run, envelope).
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "game/online/GameConfig.h"
#include "tools/ToolCommand.h"

namespace tool::data {

// The whole file at `path` as given, or nothing when it cannot be read.
inline std::optional<std::string> readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// All of standard input, bytes as they are.
inline std::string readStandardInput() {
    std::freopen(nullptr, "rb", stdin);
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

// Replaces the file at `path` atomically; prints the error and returns false when that fails.
inline bool writeFile(const std::string& data, const std::string& path) {
    if (engine::FileUtils::getInstance()->writeStringToFile(data, path)) return true;
    std::fprintf(stderr, "pendula-tool: cannot write %s\n", path.c_str());
    return false;
}

// Prints bytes to standard output unchanged.
inline void writeStandardOutput(const std::string& bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Takes "--config FILE" out of `args`; false (with `error` set) when it lacks its file.
inline bool takeConfigOption(std::vector<std::string>& args, std::string& configPath, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--config") continue;
        if (i + 1 >= args.size()) {
            error = "--config needs a file";
            return false;
        }
        configPath = args[i + 1];
        args.erase(args.begin() + long(i), args.begin() + long(i) + 2);
        return true;
    }
    return true;
}

// Loads the configuration that holds the shared key: `path`, or the package's config.json.
inline bool loadConfig(const std::string& path) {
    const std::string file = path.empty() ? tool::packageDirectory() + "/config.json" : path;
    GameConfig config;
    if (!config.loadFromFile(file)) {
        std::fprintf(stderr, "pendula-tool: cannot read the configuration %s\n", file.c_str());
        return false;
    }
    if (config.getSharedKey().empty()) {
        std::fprintf(stderr, "pendula-tool: %s has no \"sharedKey\"\n", file.c_str());
        return false;
    }
    return true;
}

// Releases the objects the command autoreleased.
inline int finish(int code) {
    engine::AutoreleasePool::shared().drain();
    return code;
}

}  // namespace tool::data
