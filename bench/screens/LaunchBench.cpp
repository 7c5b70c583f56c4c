// What a launch costs before the main menu takes touches: the application's launch with cold caches (the
// three atlases decoded, the text tables read, the main scene, the curtain and the main menu built, the
// keyboard listener installed) and the first frame visited with the null renderer. The GL context and the
// window are the platform's and not measured here; the atlas decoding and the menu building are shown apart.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TextureCache.h"
#include "engine/ui/LayoutLoader.h"
#include "game/core/Facade.h"
#include "game/launch/GameApp.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/text/TextUtil.h"

namespace {

std::string writableDirectory() {
    static const std::string dir = [] {
        char pattern[] = "/tmp/pendula-launch-bench-XXXXXX";
        return std::string(mkdtemp(pattern)) + "/";
    }();
    return dir;
}

// Everything a second launch in the same process would otherwise find warm.
void forgetEverything() {
    Facade::destroyInstance();
    AppServiceWrapper::destroyInstance();
    TextUtil::destroyInstance();
    engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
    engine::TextureCache::getInstance()->removeAllTextures();
    engine::ui::LayoutLoader::purgeCache();
    engine::Director::getInstance()->end();
    engine::FileUtils::getInstance()->setSearchPaths({});
    MainMenuMediator::_currentLevel = -1;
    engine::AutoreleasePool::shared().drain();
}

void launch() {
    GameApp app(PENDULA_PACKAGE_DIR);
    app.applicationDidFinishLaunching();
    engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
}

// A settings file that says the tutorial was seen, so that a launch opens on the main menu. The launches
// use the configured server (a run pointed at another one would keep its settings in memory); its login
// goes on in the background and is not waited for.
void prepare() {
    static bool done = [] {
        engine::FileUtils::getInstance()->setWritablePath(writableDirectory());
        engine::Director::getInstance()->setFrameSize({640, 960});
        launch();
        auto* settings = dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
        settings->getSettings()->setTutorialSeen(true);
        settings->save();
        forgetEverything();
        return true;
    }();
    (void)done;
}

void BM_LaunchToMainMenu(benchmark::State& state) {
    prepare();
    for (auto _ : state) {
        launch();
        if (!Facade::getInstance()->retrieveMediator(MainMenuMediator::NAME())) state.SkipWithError("no main menu");
        state.PauseTiming();
        forgetEverything();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LaunchToMainMenu)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_DecodeAtlases(benchmark::State& state) {
    prepare();
    engine::FileUtils::getInstance()->setResourceRoot(PENDULA_PACKAGE_DIR);
    for (auto _ : state) {
        engine::FileUtils::getInstance()->setSearchPaths({"HD/"});
        for (const char* atlas : {"back.plist", "game.plist", "ui.plist"})
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
        state.PauseTiming();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeAtlases)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_RebuildMainMenu(benchmark::State& state) {
    prepare();
    launch();
    for (auto _ : state) {
        Facade::getInstance()->sendNotification("run_main_menu");
        engine::Director::getInstance()->mainLoop(1.0f / 60.0f);
    }
    forgetEverything();
}
BENCHMARK(BM_RebuildMainMenu)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
