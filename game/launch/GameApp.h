#pragma once

#include <string>

#include "engine/app/Application.h"

// The game's application object, called by the engine's launcher: sets the view up (640 × 960 design with
// the fixed-width policy, HD or FHD art by frame width, the package's search paths and atlases), puts the
// server connection in its closed state, starts the plug-in kit with the configuration's key and secret and
// the store "googleplay", and runs the start-up command; going to the background pauses all
// audio, coming back resumes it. Main thread only.
class GameApp : public engine::Application {
public:
    // Frame widths above this pick the FHD art.
    static constexpr float kHdWidth = 720.0f;
    // The portrait design every screen is laid out in (points).
    static constexpr float kDesignWidth = 640.0f;
    static constexpr float kDesignHeight = 960.0f;

    // Uses the game files under `packageDir` (the resource root; "" keeps the current one).
    explicit GameApp(std::string packageDir);

    // Sets the search paths for the art the window's width picks and starts decoding the atlases.
    void applicationWillOpenWindow(int width, int height) override;
    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

private:
    // The resource root and the search paths of the HD or FHD art (those of the other art go).
    void setUpFiles(bool fhd);

    std::string _packageDir;
};
