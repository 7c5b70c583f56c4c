/*
 * Runs tables of command lines through `parseLaunchOptions`, one table that must be accepted and
 * one that must be refused. Accepted rows are compared field by field with the expected options,
 * defaults included. Refused rows must return false and also leave a message in `error`. Each row
 * gets new options and a new error string, so nothing carries over.
 */
#include "desktop/LaunchOptions.h"

#include <gtest/gtest.h>

namespace {

// Rows are filled by position, so the order of the fields must match the tables.
struct GoodCase {
    std::vector<std::string> args;
    int width, height;
    bool fullscreen;
    std::string screenshot;
    int frames;
    std::string layout;
};

TEST(LaunchOptions, ReadsWhatTheCommandLineSays) {
    // The empty row pins the defaults, and the last row shows that the order of the switches is
    // free.
    const GoodCase cases[] = {
        {{}, 640, 960, false, "", 1, ""},
        {{"--size", "720x1280"}, 720, 1280, false, "", 1, ""},
        {{"--fullscreen", "--layout", "MainMenu.csb"}, 640, 960, true, "", 1, "MainMenu.csb"},
        {{"--screenshot", "out.png", "--frames", "30"}, 640, 960, false, "out.png", 30, ""},
        {{"--frames", "3", "--screenshot", "a.png", "--size", "1x1"}, 1, 1, false, "a.png", 3, ""},
    };
    for (const GoodCase& c : cases) {
        LaunchOptions options;
        std::string error;
        ASSERT_TRUE(parseLaunchOptions(c.args, options, error)) << error;
        EXPECT_EQ(options.desktop.width, c.width);
        EXPECT_EQ(options.desktop.height, c.height);
        EXPECT_EQ(options.desktop.fullscreen, c.fullscreen);
        EXPECT_EQ(options.desktop.screenshotFile, c.screenshot);
        EXPECT_EQ(options.desktop.frames, c.frames);
        EXPECT_EQ(options.layoutFile, c.layout);
    }
}

TEST(LaunchOptions, RefusesBadValuesWithAMessage) {
    // The rows with a bad frame count also name a screenshot, because a count without one is
    // refused by itself, as the row with a plain 5 shows.
    const std::vector<std::vector<std::string>> cases = {
        {"--size"},
        {"--size", "640"},
        {"--size", "0x960"},
        {"--size", "-640x960"},
        {"--size", "640x960x2"},
        {"--size", "99999x960"},
        {"--frames", "0", "--screenshot", "a.png"},
        {"--frames", "ten", "--screenshot", "a.png"},
        {"--frames", "5"},
        {"--screenshot"},
        {"--window"},
    };
    for (const auto& args : cases) {
        LaunchOptions options;
        std::string error;
        EXPECT_FALSE(parseLaunchOptions(args, options, error))
            << args[0] << (args.size() > 1 ? " " + args[1] : "");
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
