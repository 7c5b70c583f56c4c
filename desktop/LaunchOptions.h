#pragma once

#include <string>
#include <vector>

#include "engine/platform/sdl/DesktopLoop.h"

// What the command line of `pendula` asks for.
struct LaunchOptions {
    engine::DesktopOptions desktop;
    std::string packageDir;  // where the game's files are; the build's package directory by default
    std::string layoutFile;  // a layout to show instead of the built-in sample
    bool help = false;
};

// The usage text of `pendula`.
const char* launchUsage();

// Reads the arguments after the program name into `options` (which holds the defaults); false with a
// message in `error` for an unknown option or a bad value.
bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& options, std::string& error);
