/*
 * Separates the game's own switches from the command line and runs the game with them.
 * takeGameOptions hands back the arguments it does not know, so that a second parser can read the
 * window options. runGame then applies the choices to static state before the application object
 * exists, and destroys the singletons once that object is gone.
 */
#include "desktop/GameLaunch.h"

#include <cstdlib>

#include "desktop/LaunchOptions.h"
#include "engine/base/ArgumentCursor.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/online/AppServiceWrapper.h"
#include "game/screens/menu/MainMenuMediator.h"

namespace {
constexpr int kHighestLevel = 999;
}

const char* gameUsage() {
    return "game options:\n"
           "  --level N          the level the main menu opens on (default: the highest one the rating opens)\n"
           "  --server HOST:PORT the game server for this run (writes nothing)\n"
           "  --sample           show the built-in sample scene instead of the game";
}

bool takeGameOptions(std::vector<std::string>& args, GameOptions& options, std::string& error) {
    std::vector<std::string> rest;
    for (engine::ArgumentCursor cursor(args); cursor.next();) {
        const std::string& arg = cursor.current();
        if (arg == "--sample") {
            options.sample = true;
        } else if (arg == "--level" || arg == "--server") {
            std::string value;
            if (!cursor.value(value)) {
                error = arg + " needs a value";
                return false;
            }
            if (arg == "--server") {
                options.server = value;
                continue;
            }
            // The length check comes before atoi, so a long run of digits is refused instead of
            // overflowing: 1000 fails on its length, while 007 passes and gives 7.
            if (value.empty() || value.size() > 3 ||
                value.find_first_not_of("0123456789") != std::string::npos ||
                std::atoi(value.c_str()) > kHighestLevel) {
                error = "--level wants a level number from 0 to 999, not '" + value + "'";
                return false;
            }
            options.level = std::atoi(value.c_str());
        } else {
            rest.push_back(arg);
        }
    }
    // Only full success changes args; after an error the caller still has the complete list.
    args.swap(rest);
    return true;
}

int runGame(const GameOptions& game, const LaunchOptions& launch) {
    if (!game.server.empty() && !AppServiceWrapper::setServerOverride(game.server)) {
        std::fprintf(stderr, "pendula: --server wants HOST:PORT, not '%s'\n", game.server.c_str());
        return 2;
    }
    // Level 0 is a real choice, so only a negative value leaves the menu's level alone.
    if (game.level >= 0) MainMenuMediator::_currentLevel = game.level;
    int code;
    {
        // The inner scope destroys the application before the singletons below go.
        GameApp application(launch.packageDir);
        code = engine::runDesktop(application, launch.desktop);
    }
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    return code;
}
