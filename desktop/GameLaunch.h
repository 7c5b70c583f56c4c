#pragma once

#include <string>
#include <vector>

struct LaunchOptions;

// What the command line asks of the game itself (beside the window options of LaunchOptions).
struct GameOptions {
    int level = -1;         // the level the main menu opens on (-1: the menu chooses)
    std::string server;     // HOST:PORT of the game server for this run ("" keeps the configured one)
    bool sample = false;    // show the built-in sample scene instead of the game
};

// The usage lines of the game options.
const char* gameUsage();

// Takes the game options out of `args` (leaving the rest for parseLaunchOptions); false with a message in
// `error` for a bad value.
bool takeGameOptions(std::vector<std::string>& args, GameOptions& options, std::string& error);

// Runs the game in the desktop window until it is closed; returns the exit
// code. Main thread only.
int runGame(const GameOptions& game, const LaunchOptions& launch);
