/*
 * Turns the arguments left after the game's own switches into window, package and layout settings.
 * One pass walks the list and stores accepted values straight into options, so defaults stay where
 * no switch is given and the last of two equal switches wins. A failure stops the pass with a
 * message, and values stored before it remain. The rule that ties two switches together waits
 * until the pass is over.
 */
#include "desktop/LaunchOptions.h"

#include <cstdlib>
#include <regex>

#include "engine/base/ArgumentCursor.h"

namespace {

constexpr int kLargestWindow = 16384;

// Accepts plain digits only, without sign or space, and leaves out untouched on failure. The limit
// of six digits keeps atoi within int; leading zeros count towards it, so 000640 gives 640.
bool parseCount(const std::string& text, int low, int high, int& out) {
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int value = std::atoi(text.c_str());
    if (value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

const char* launchUsage() {
    return "usage: pendula [--size WxH] [--fullscreen] [--package DIR] [--layout FILE.csb]\n"
           "               [--screenshot FILE.png [--frames N]]\n"
           "  --size WxH         window size in pixels (default 640x960, portrait)\n"
           "  --fullscreen       use the whole screen\n"
           "  --package DIR      the game's package directory (default: the installed one, else the build's)\n"
           "  --layout FILE.csb  show this layout instead of the built-in sample\n"
           "  --screenshot FILE  render N frames (default 1), save the last as PNG, and quit\n"
           "  --frames N         frames to render before the screenshot\n"
           "  --version          the game's version";
}

bool parseLaunchOptions(const std::vector<std::string>& args, LaunchOptions& options, std::string& error) {
    bool framesGiven = false;
    for (engine::ArgumentCursor cursor(args); cursor.next();) {
        const std::string& arg = cursor.current();
        auto value = [&](std::string& out) {
            if (cursor.value(out)) return true;
            error = arg + " needs a value";
            return false;
        };
        std::string text;
        if (arg == "-h" || arg == "--help") {
            // Help does not end the pass, so a bad argument after it still makes the parse fail.
            options.help = true;
        } else if (arg == "--fullscreen") {
            options.desktop.fullscreen = true;
        } else if (arg == "--size") {
            if (!value(text)) return false;
            std::smatch m;
            int w = 0, h = 0;
            // The whole text has to match: 640x960 gives 640 and 960, while 640x960px is refused.
            // The pattern alone would let 0x960 through; the lower bound of 1 stops it.
            if (!std::regex_match(text, m, std::regex(R"((\d+)x(\d+))")) ||
                !parseCount(m[1], 1, kLargestWindow, w) || !parseCount(m[2], 1, kLargestWindow, h)) {
                error = "--size wants WIDTHxHEIGHT in pixels, such as 640x960, not '" + text + "'";
                return false;
            }
            // Stored only once both numbers have passed, so a bad height cannot leave a new width
            // beside the old height.
            options.desktop.width = w;
            options.desktop.height = h;
        } else if (arg == "--frames") {
            if (!value(text)) return false;
            if (!parseCount(text, 1, 1000000, options.desktop.frames)) {
                error = "--frames wants a whole number from 1, not '" + text + "'";
                return false;
            }
            framesGiven = true;
        } else if (arg == "--screenshot") {
            if (!value(options.desktop.screenshotFile)) return false;
        } else if (arg == "--package") {
            if (!value(options.packageDir)) return false;
        } else if (arg == "--layout") {
            if (!value(options.layoutFile)) return false;
        } else {
            error = "unknown option '" + arg + "'";
            return false;
        }
    }
    // Checked after the loop because --frames may come before --screenshot.
    if (framesGiven && options.desktop.screenshotFile.empty()) {
        error = "--frames only counts frames before a --screenshot";
        return false;
    }
    return true;
}
