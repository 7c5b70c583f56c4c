// What the screens pay for layouts: building the pre-match screen from its file, one headless frame of it
// with its curtain animation playing (layout pass, timeline, widgets, null renderer), and measuring and
// wrapping a label with real font metrics, and filling a long list.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"

namespace {

using namespace engine;

// The static guard makes this run once per process, however often the benchmarks call it. The
// search path comes before the atlases, whose bare names are resolved through it.
void setUpPackage() {
    static bool done = [] {
        FileUtils::getInstance()->setResourceRoot(PENDULA_PACKAGE_DIR);
        FileUtils::getInstance()->setSearchPaths({"HD/"});
        for (const char* atlas : {"back.plist", "game.plist", "ui.plist"})
            SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
        return true;
    }();
    (void)done;
}

void BM_LoadLoadingScreen(benchmark::State& state) {
    setUpPackage();
    for (auto _ : state) {
        Node* root = ui::LayoutLoader::createNode("LoadingScreen.csb");
        benchmark::DoNotOptimize(root);
        // Nothing retains the loaded tree, so draining here keeps memory flat from round to round;
        // the cost of tearing down is therefore part of the measured time.
        AutoreleasePool::shared().drain();
    }
}
BENCHMARK(BM_LoadLoadingScreen);

void BM_LoadingScreenFrame(benchmark::State& state) {
    setUpPackage();
    Director* director = Director::getInstance();
    // The library may call this function several times while it settles on an iteration count, and
    // the director is shared, so each call ends any earlier run before starting its own scene.
    director->end();
    Scene* scene = Scene::create();
    director->runWithScene(scene);
    Node* root = ui::LayoutLoader::createNode("LoadingScreen.csb");
    // The size is set before the layout pass, so that children are placed against the visible area
    // and not the size stored in the file.
    root->setContentSize(director->getVisibleSize());
    ui::LayoutHelper::doLayout(root);
    scene->addChild(root);
    ui::ActionTimeline* timeline = ui::LayoutLoader::createTimeline("LoadingScreen.csb");
    root->runAction(timeline);
    timeline->gotoFrameAndPlay(0, true);
    // A fixed step of 1/60 s makes each frame advance the animation equally, whatever the real
    // speed of the machine.
    for (auto _ : state) director->mainLoop(1.0f / 60.0f);
    director->end();
}
BENCHMARK(BM_LoadingScreenFrame);

void BM_WrapLabel(benchmark::State& state) {
    setUpPackage();
    ui::Text* label = ui::Text::create("", ui::Text::kDefaultFont, 24);
    // This reference keeps the label alive through the loop independently of the autorelease pool;
    // the release after the loop balances it.
    label->retain();
    label->setMaxWidth(280);
    const std::string text = "You need a connection to the game server to play online against other players";
    for (auto _ : state) {
        label->setString(text);
        // Asking for the line count makes the wrapped result needed in each round, so setting the
        // text alone is not what gets timed.
        benchmark::DoNotOptimize(label->getLineCount());
    }
    label->release();
}
BENCHMARK(BM_WrapLabel);

// Filling a list row by row, as a leaderboard does: the cost per row stays about the same from 1,000 to
// 16,000 rows (it grew with the length of the list when every row pruned the whole list).
void BM_FillList(benchmark::State& state) {
    const auto rows = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        ui::ListView* list = ui::ListView::create();
        list->retain();
        for (size_t i = 0; i < rows; ++i) {
            ui::Widget* row = ui::Widget::create();
            row->setContentSize(Size(100.0f, 10.0f));
            list->pushBackCustomItem(row);
        }
        list->forceDoLayout();
        list->release();
        AutoreleasePool::shared().drain();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * rows));
}
BENCHMARK(BM_FillList)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
