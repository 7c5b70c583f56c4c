// Feeds arbitrary bytes to the layout loader as a layout file: the tree is built, laid out, its timeline
// (when the bytes hold one) is run over every frame range it names, and it lives a few frames in a scene.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Node.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/scene/TextureCache.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/TextMetrics.h"

namespace {

engine::Scene* scene = nullptr;

void setUp() {
    engine::setLogSink([](const std::string&) {});
    // With the package at hand, nested layouts, frames, textures and fonts resolve as in the game.
    if (const char* package = std::getenv("PENDULA_PACKAGE_DIR")) {
        engine::FileUtils::getInstance()->setResourceRoot(package);
        engine::FileUtils::getInstance()->setSearchPaths({"HD/"});
        for (const char* atlas : {"game.plist", "ui.plist"})
            engine::SpriteFrameCache::getInstance()->addSpriteFramesWithFile(atlas);
    }
    scene = engine::Scene::create();
    engine::Director::getInstance()->runWithScene(scene);
    // Empty the caches at exit, so that the leak check at the end reports only real leaks.
    std::atexit([] {
        engine::Director::getInstance()->end();
        engine::SpriteFrameCache::getInstance()->removeSpriteFrames();
        engine::TextureCache::getInstance()->removeAllTextures();
        engine::ui::LayoutLoader::purgeCache();
        engine::ui::TextMetrics::purge();
    });
}

}  // namespace

// Process-lifetime caches (atlases, fonts, the scene) are filled here, before any input, so that the
// fuzzer's leak check sees only what one input leaves behind.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    engine::Node* root = engine::ui::LayoutLoader::createNodeFromText(text, "fuzz.csb");
    if (root) {
        root->retain();
        root->setContentSize({640, 960});
        engine::ui::LayoutHelper::doLayout(root);
        if (engine::ui::ActionTimeline* timeline =
                engine::ui::LayoutLoader::createTimelineFromText(text, "fuzz.csb")) {
            timeline->retain();
            timeline->startWithTarget(root);
            timeline->gotoFrameAndPlay(0, true);
            for (int i = 0; i < 8; ++i) timeline->step(0.25f);
            for (const auto& animation : timeline->getData().animations) {
                timeline->play(animation.first, false);
                timeline->step(0.1f);
                timeline->step(10.0f);
            }
            timeline->stop();
            timeline->release();
        }
        // A few frames in the running scene: particles, lists and scroll views update and draw.
        scene->addChild(root);
        for (int i = 0; i < 3; ++i) engine::Director::getInstance()->mainLoop(0.2f);
        root->removeFromParent();
        root->release();
    }
    engine::AutoreleasePool::shared().drain();
    return 0;
}
