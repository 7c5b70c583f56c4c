#include "game/launch/GameApp.h"

#include <algorithm>

#include "engine/app/Director.h"
#include "engine/app/View.h"
#include "engine/audio/AudioEngine.h"
#include "engine/io/FileUtils.h"
#include "engine/platform/PluginKit.h"
#include "engine/platform/Pointer.h"
#include "engine/scene/SpriteFrameCache.h"
#include "game/core/Facade.h"
#include "game/launch/LaunchNotes.h"
#include "game/launch/StartUp.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/GameConfig.h"
#include "game/text/TextPreprocessor.h"

namespace {
// The store the plug-in kit is told the game comes from.
constexpr const char* kStore = "googleplay";
}  // namespace

GameApp::GameApp(std::string packageDir) : _packageDir(std::move(packageDir)) {}

void GameApp::setUpFiles(bool fhd) {
    engine::FileUtils* files = engine::FileUtils::getInstance();
    if (!_packageDir.empty()) files->setResourceRoot(_packageDir);
    // Folders of the other art, set for a window that turned out another size, go; the rest stays.
    const std::string other = fhd ? "HD/" : "FHD/";
    std::vector<std::string> kept;
    for (const std::string& path : files->getSearchPaths())
        if (path != other && path != other + "img") kept.push_back(path);
    if (kept.size() != files->getSearchPaths().size()) files->setSearchPaths(kept);
    const std::string art = fhd ? "FHD/" : "HD/";
    for (const std::string& path :
         {art, art + "img", std::string("levels"), std::string("fonts"), std::string("csd"),
          std::string("csd/levels"), std::string("csd/menus"), std::string("csd/stars"), std::string("texts"),
          std::string("sounds"), std::string("shaders")})
        files->addSearchPath(path);
}

void GameApp::applicationWillOpenWindow(int width, int height) {
    // The art is chosen by the pixels the portrait design will cover: a landscape window shows it as high as
    // the window.
    const float shown =
        std::min(static_cast<float>(width), static_cast<float>(height) * kDesignWidth / kDesignHeight);
    setUpFiles(shown > kHdWidth);
    for (const char* atlas : AppServiceWrapper::kAtlases)
        engine::SpriteFrameCache::getInstance()->preloadTexture(atlas);
}

bool GameApp::applicationDidFinishLaunching() {
    engine::Director* director = engine::Director::getInstance();
    if (!director->getView()) director->setView(engine::View::create("Pendula"));
    director->setDisplayStats(false);
    director->setAnimationInterval(1.0f / 60.0f);
    director->setDesignResolutionSize(kDesignWidth, kDesignHeight, engine::ResolutionPolicy::Portrait);
    const bool fhd = director->getViewport().size.width > kHdWidth;
    director->setContentScaleFactor(fhd ? 2.0f : 1.0f);
    // Again: a window whose pixels differ from the size asked (a scaled desktop) may need the other art.
    setUpFiles(fhd);
    engine::FileUtils* files = engine::FileUtils::getInstance();

    // The package's configuration, read now that the search paths are set (a launcher option may have
    // touched the configuration before they were).
    const std::string config = files->fullPathForFilename(GameConfig::kFileName);
    if (!config.empty()) GameConfig::shared().loadFromFile(config);

    AppServiceWrapper* connection = AppServiceWrapper::getInstance();
    connection->loadLocalSpriteFrames();
    connection->registerServices();

    const GameConfig& settings = GameConfig::shared();
    engine::PluginKit::getInstance()->init(settings.getPluginKey(), settings.getPluginSecret(), kStore);

    // Texts say click and drag where there is a mouse, tap and swipe on a touch screen.
    const bool mouse = engine::platformPointer() == engine::PointerKind::Mouse;
    TextPreprocessor::setProperty("mouse", std::string(mouse ? "true" : "false"));

    Facade* f = Facade::getInstance();
    f->registerCommand(new StartUp(), LaunchNotes::kStartUp);
    f->sendNotification(LaunchNotes::kStartUp);
    return true;
}

void GameApp::applicationDidEnterBackground() {
    engine::AudioEngine::getInstance()->pauseAll();
}

void GameApp::applicationWillEnterForeground() {
    engine::AudioEngine::getInstance()->resumeAll();
}
