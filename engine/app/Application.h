#pragma once

#include <string>

namespace engine {

// Languages the device can report.
enum class LanguageType { English, Russian, German, French, Ukrainian, Polish, Latvian, Other };

// The game's application object. The launcher (desktop window, headless tool) creates exactly one, calls
// `applicationDidFinishLaunching` once, then drives `Director::mainLoop`, and reports background and
// foreground changes. Main thread only.
class Application {
public:
    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The live application object (borrowed); null when none exists.
    static Application* getInstance();

    // Called once before the window opens, with its size in pixels: a place to start work that needs no
    // window (reading and decoding images) so it runs while the window and its context are made.
    virtual void applicationWillOpenWindow(int width, int height) {
        (void)width;
        (void)height;
    }
    // Called once when the engine is ready; returns false to quit.
    virtual bool applicationDidFinishLaunching() = 0;
    // Called when the application goes to the background.
    virtual void applicationDidEnterBackground() = 0;
    // Called when the application comes back to the foreground.
    virtual void applicationWillEnterForeground() = 0;

    // The device language, from the locale environment (LC_ALL, LC_MESSAGES, LANG); English when unknown.
    LanguageType getCurrentLanguage() const;
    // Its two-letter code ("en", "ru", ...); "en" when unknown.
    std::string getCurrentLanguageCode() const;
};

}  // namespace engine
