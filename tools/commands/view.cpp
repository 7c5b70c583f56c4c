// pendula-tool view: a layout file in the game's window, or rendered to a PNG.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "engine/app/Application.h"
#include "engine/app/Director.h"
#include "engine/base/ArgumentCursor.h"
#include "engine/base/Log.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/sdl/DesktopLoop.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutLoader.h"
#include "game/util/Utils.h"
#include "tools/ToolCommand.h"

namespace {

const char* const kUsage =
    "usage: pendula-tool view FILE.csb [--animation NAME] [--screenshot FILE.png [--frames N]]\n"
    "                         [--size WxH] [--package DIR]\n"
    "\n"
    "Opens the layout in a window the way the game shows it: 640 points wide, HD or FHD art by window "
    "width,\n"
    "the package's atlases, fitted to the screen by the layout pass. FILE is a path or a name found in the\n"
    "package. --animation plays one of the layout's animations, looping. --screenshot renders N frames\n"
    "(default 1) at 1/60 s each, saves the last one as PNG and quits; with SDL_VIDEODRIVER=offscreen no\n"
    "display is needed. --size sets the window in pixels (default 640x960), --package the package "
    "directory.\n"
    "Exit code 1 when the file is not a layout, the animation is unknown, or no window can be opened.";

using namespace engine;

// Shows one layout with the game's view settings.
class ViewerApp : public Application {
public:
    // Only stores the strings. The layout and animation are checked once the engine has started,
    // in applicationDidFinishLaunching.
    ViewerApp(std::string package, std::string layout, std::string animation)
        : _package(std::move(package)), _layout(std::move(layout)), _animation(std::move(animation)) {}

    // Sets up view, art and layout in that order, since each step relies on the ones before. It
    // returns false, before any scene is run, when the layout can't be created or the requested
    // animation isn't in it.
    bool applicationDidFinishLaunching() override {
        Director* director = Director::getInstance();
        director->setAnimationInterval(1.0f / 60.0f);
        director->setDesignResolutionSize(640, 960, ResolutionPolicy::FixedWidth);
        // The comparison is strict: a frame 720 wide still gets HD art at scale 1, one 1080 wide
        // gets FHD art at scale 2. Directory and scale factor must change together, or sprites
        // come out at the wrong size in points.
        bool fhd = director->getFrameSize().width > 720.0f;
        director->setContentScaleFactor(fhd ? 2.0f : 1.0f);
        FileUtils* files = FileUtils::getInstance();
        files->setResourceRoot(_package);
        std::string art = fhd ? "FHD/" : "HD/";
        // For a wide frame this adds FHD/, FHD/img, fonts and csd. The atlases below are given by
        // bare file name, so these paths have to be in place first.
        for (const std::string& path : {art, art + "img", std::string("fonts"), std::string("csd")})
            files->addSearchPath(path);
        // Loaded before the layout is created, so that frames it refers to by name are already in
        // the cache.
        for (const char* atlas : {"back.plist", "game.plist", "ui.plist"})
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);

        Node* layout = ui::LayoutLoader::createNode(_layout);
        if (!layout) {
            std::fprintf(stderr, "pendula-tool view: %s is not a layout\n", _layout.c_str());
            return false;
        }
        if (!_animation.empty()) {
            // The timeline is created from the same layout file, separately from the node tree.
            // Checking the name before play() turns a mistyped animation into an error instead of
            // a still picture.
            ui::ActionTimeline* timeline = ui::LayoutLoader::createTimeline(_layout);
            if (!timeline || !timeline->isAnimationInfoExists(_animation)) {
                std::fprintf(stderr, "pendula-tool view: %s has no animation '%s'\n", _layout.c_str(),
                             _animation.c_str());
                return false;
            }
            // The timeline is attached to the layout's root node first, then started; the true
            // argument makes it loop.
            layout->runAction(timeline);
            timeline->play(_animation, true);
        }
        Utils::doLayout(layout);
        Scene* scene = Scene::create();
        scene->addChild(layout);
        director->runWithScene(scene);
        return true;
    }
    void applicationDidEnterBackground() override {}
    void applicationWillEnterForeground() override {}

private:
    std::string _package;
    std::string _layout;
    std::string _animation;
};

// Declared ahead because kCommand stores its address while the body passes kCommand to usageError.
int run(const std::vector<std::string>& args);

const tool::ToolCommand kCommand{"view", "show a layout file in a window or save it as a PNG", kUsage, run};

// Accepts plain decimal digits only, so signs, spaces and empty text fail. The limit of seven
// digits keeps the value at 9999999 or less, which atoi can convert without overflowing an int.
// out is also written when the number is out of range, so use it only after a true result.
bool parseNumber(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::atoi(text.c_str());
    return out >= low && out <= high;
}

int run(const std::vector<std::string>& args) {
    DesktopOptions options;
    options.title = "Pendula layout";
    std::string file, animation, package = tool::packageDirectory();
    bool framesGiven = false;
    // Options and the file name may come in any order. A repeated option overwrites its earlier
    // value, while a second file name is an error.
    for (engine::ArgumentCursor cursor(args); cursor.next();) {
        const std::string& arg = cursor.current();
        std::string text;
        if (arg == "--animation") {
            if (!cursor.value(animation) || animation.empty())
                return tool::usageError(kCommand, "--animation needs a name");
        } else if (arg == "--screenshot") {
            if (!cursor.value(options.screenshotFile))
                return tool::usageError(kCommand, "--screenshot needs a file");
        } else if (arg == "--frames") {
            if (!cursor.value(text) || !parseNumber(text, 1, 100000, options.frames))
                return tool::usageError(kCommand, "--frames wants a whole number from 1");
            framesGiven = true;
        } else if (arg == "--size") {
            std::smatch m;
            // The whole text has to match: 1280x1920 gives 1280 and 1920, while 0x960 fits the
            // pattern but fails the lower bound of 1. The matches point into text, which therefore
            // must stay unchanged while m is used.
            if (!cursor.value(text) || !std::regex_match(text, m, std::regex(R"((\d+)x(\d+))")) ||
                !parseNumber(m[1], 1, 16384, options.width) || !parseNumber(m[2], 1, 16384, options.height))
                return tool::usageError(kCommand, "--size wants WIDTHxHEIGHT in pixels");
        } else if (arg == "--package") {
            if (!cursor.value(package)) return tool::usageError(kCommand, "--package needs a directory");
        } else if (!arg.empty() && arg[0] == '-') {
            // Tested after the known options, so any other argument with a leading dash ends here;
            // a file named that way can be passed as ./-name.
            return tool::usageError(kCommand, "unknown option '" + arg + "'");
        } else if (file.empty()) {
            file = arg;
        } else {
            return tool::usageError(kCommand, "one layout file at a time");
        }
    }
    if (file.empty()) return tool::usageError(kCommand, "which layout file?");
    // Checked after the loop so that --frames may come before --screenshot.
    if (framesGiven && options.screenshotFile.empty())
        return tool::usageError(kCommand, "--frames only counts frames before a --screenshot");
    // A path that exists as given is used as it is; anything else is looked up in the package.
    std::error_code error;
    // Made absolute so that the path no longer depends on the resource root set later. The
    // error_code overloads keep a failed lookup from throwing.
    if (std::filesystem::is_regular_file(file, error)) file = std::filesystem::absolute(file, error).string();

    ViewerApp app(package, file, animation);
    int code = runDesktop(app, options);
    if (code == 0 && !options.screenshotFile.empty())
        std::printf("view %s frames=%d screenshot=%s\n", file.c_str(), options.frames,
                    options.screenshotFile.c_str());
    // Any nonzero result of the loop is reported as the same bad input exit code.
    return code == 0 ? tool::kExitOk : tool::kExitBadInput;
}

}  // namespace

PENDULA_TOOL_COMMAND(view, kCommand);
