#pragma once

#include <string>

namespace engine {

// The folder holding the running executable, read from /proc/self/exe; "" when it cannot be read.
std::string executableDirectory();

// Where a program's data lives: `<executable folder>/<installedRelative>` when that folder exists (an
// installed program, wherever the installation was rooted), otherwise `buildFallback` (a build tree).
std::string findDataDirectory(const std::string& installedRelative, const std::string& buildFallback);

}  // namespace engine
