#pragma once

#include <string>

#include "engine/app/Application.h"

namespace engine {
class Scene;
}

// The application the launcher runs until the game's own is plugged in: it sets the view up the way the game
// does (640 × 960 design, fixed width, HD or FHD art by frame width, the package's search paths and atlases)
// and shows the built-in sample scene, or a layout file. Going to the background pauses all audio.
// Launching fails when the layout file cannot be shown.
// Main thread only.
class SampleApplication : public engine::Application {
public:
    // Frame widths above this pick the FHD art.
    static constexpr float kHdWidth = 720.0f;

    // Uses the game files under `packageDir`; shows `layoutFile` when not empty.
    SampleApplication(std::string packageDir, std::string layoutFile);

    bool applicationDidFinishLaunching() override;
    void applicationDidEnterBackground() override;
    void applicationWillEnterForeground() override;

    // The sample scene: night-sky background, a title label, glowing sprites, a black hole, and a button
    // (`SpriteButton`) that enables and disables a second, greyed one when clicked. Autoreleased.
    static engine::Scene* createSampleScene();

    // A scene holding the layout `layoutFile` fitted to the screen; autoreleased; null (logged) when the file
    // is not a layout.
    static engine::Scene* createLayoutScene(const std::string& layoutFile);

    // How many times the sample's button was clicked (for the window tests).
    static int clickCount();

private:
    std::string _packageDir;
    std::string _layoutFile;
};
