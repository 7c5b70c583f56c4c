/*
 * Locates a program's data by starting from its own executable and falling back to a given path;
 * filesystem failures arrive as error codes and select the fallback.
 */
#include "engine/io/ProgramPaths.h"

#include <filesystem>
#include <system_error>

namespace engine {

std::string executableDirectory() {
    std::error_code error;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return "";
    return exe.parent_path().string();
}

std::string findDataDirectory(const std::string& installedRelative, const std::string& buildFallback) {
    const std::string exeDir = executableDirectory();
    if (!exeDir.empty() && !installedRelative.empty()) {
        std::error_code error;
        // Folds away "..", so /opt/app/bin with ../share is tested as /opt/app/share.
        std::filesystem::path installed =
            std::filesystem::weakly_canonical(std::filesystem::path(exeDir) / installedRelative, error);
        if (!error && std::filesystem::is_directory(installed, error)) return installed.string();
    }
    return buildFallback;
}

}  // namespace engine
