// pendula: the game in a desktop window.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "desktop/GameLaunch.h"
#include "desktop/LaunchOptions.h"
#include "desktop/SampleApplication.h"
#include "engine/audio/AudioEngine.h"
#include "engine/audio/OpenALAudioEngine.h"
#include "engine/io/FileUtils.h"
#include "engine/io/ProgramPaths.h"
#include "engine/platform/sdl/GLView.h"

int main(int argc, char** argv) {
    LaunchOptions options;
    // The default goes in before parsing, so --package can replace it.
    options.packageDir = engine::findDataDirectory(PENDULA_INSTALLED_PACKAGE, PENDULA_PACKAGE_DIR);
    GameOptions game;
    std::string error;
    std::vector<std::string> args(argv + 1, argv + argc);
    // Looked for ahead of all parsing, so --version is answered even beside arguments that would
    // be refused.
    for (const std::string& arg : args) {
        if (arg == "--version") {
            std::printf("pendula %s\n", PENDULA_VERSION);
            return 0;
        }
    }
    // The order matters: parseLaunchOptions rejects what it does not know, so the game's switches
    // have to be out of args by then.
    if (!takeGameOptions(args, game, error) || !parseLaunchOptions(args, options, error)) {
        std::fprintf(stderr, "pendula: %s (see --help)\n", error.c_str());
        return 2;
    }
    // Answered after parsing, so the directory printed is the one --package chose.
    if (options.help) {
        std::printf("%s\n%s\n\ngame files: %s\n", launchUsage(), gameUsage(), options.packageDir.c_str());
        return 0;
    }

    // The game draws clipped widgets with the stencil; colour and depth are left to the system.
    engine::GLContextAttributes attributes;
    attributes.stencil = 8;
    engine::GLView::setContextAttributes(attributes);

    engine::AudioEngine::setInstance(
        std::make_unique<engine::OpenALAudioEngine>([](const std::string& path, std::string& bytes) {
            // An empty string counts as a failed read, and so does an empty file.
            bytes = engine::FileUtils::getInstance()->getStringFromFile(path);
            return !bytes.empty();
        }));

    int code;
    // A layout file selects the sample application even without --sample.
    if (game.sample || !options.layoutFile.empty()) {
        SampleApplication application(options.packageDir, options.layoutFile);
        code = engine::runDesktop(application, options.desktop);
    } else {
        code = runGame(game, options);
    }
    // Both branches have destroyed their application by now, so it is gone before the audio engine
    // is taken out.
    engine::AudioEngine::setInstance(nullptr);
    return code;
}
