// pendula-tool level list: the levels of the level manifest, and whether the package holds their files.
#include <cstdio>
#include <filesystem>
#include <string>

#include "protocol/LevelManifest.h"
#include "tools/ToolCommand.h"
#include "tools/commands/LevelVerb.h"

namespace {

// Prints one line per level of the shipped manifest and checks that its scene and layout files
// exist under the package directory. Absent files are named on the level's line and counted, and
// the count decides the exit code after the whole list has been printed. Standard output thus
// stays complete even when files are absent.
int list(const std::vector<std::string>& args) {
    std::string package = tool::packageDirectory();
    if (args.size() == 2 && args[0] == "--package") {
        package = args[1];
    } else if (!args.empty()) {
        std::fprintf(stderr, "usage: pendula-tool level list [--package DIR]\n");
        return tool::kExitUsage;
    }
    const LevelManifest& manifest = LevelManifest::shipped();
    if (manifest.levelCount() == 0) {
        std::fprintf(stderr, "pendula-tool level list: this build's level manifest is broken\n");
        return tool::kExitBadInput;
    }
    int missing = 0;
    for (const LevelEntry& level : manifest.levels()) {
        std::string rings;
        // The comma goes in front of each ring but the first, so rings 1, 2 and 3 become "1,2,3".
        for (int r : level.rings) rings += (rings.empty() ? "" : ",") + std::to_string(r);
        std::printf("level %d scene=%s layout=%s opens=%d rings=%s seeds=%zu", level.id, level.scene.c_str(),
                    level.layout.c_str(), manifest.openingRating(level.id), rings.c_str(), level.seeds.size());
        // Passing an error code keeps exists from throwing; a path that cannot be examined is then
        // reported as missing.
        std::error_code ignored;
        for (const std::string& file : {level.scene, level.layout}) {
            if (std::filesystem::exists(std::filesystem::path(package) / file, ignored)) continue;
            std::printf(" missing=%s", file.c_str());
            ++missing;
        }
        std::printf("\n");
    }
    std::printf("levels %d\n", manifest.levelCount());
    return missing ? tool::kExitBadInput : tool::kExitOk;
}

}  // namespace

PENDULA_LEVEL_VERB(list, "list",
                   "list [--package DIR]  every level of the manifest: its files, opening rating, ring row\n"
                   "               and seed runs; exit 1 when the package lacks a scene or layout",
                   list);
