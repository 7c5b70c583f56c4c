#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/base/Log.h"
#include "engine/event/EventDispatcher.h"
#include "engine/io/FileUtils.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SpriteFrameCache.h"

// A clean director with a running scene, the built package as the resource root (HD art) and the three
// atlases loaded; log lines are collected. Every test starts and ends with `Director::end`.
class UiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director* director = engine::Director::getInstance();
        director->end();
        director->setContentScaleFactor(1.0f);
        engine::FileUtils* files = engine::FileUtils::getInstance();
        files->setResourceRoot(PENDULA_PACKAGE_DIR);
        files->setSearchPaths({"HD/", "fonts", "sounds"});
        files->purgeCachedEntries();
        engine::SpriteFrameCache* frames = engine::SpriteFrameCache::getInstance();
        for (const char* atlas : {"back.plist", "game.plist", "ui.plist"}) {
            if (!frames->isSpriteFramesWithFileLoaded(atlas)) {
                ASSERT_TRUE(frames->addSpriteFramesWithFile(atlas));
            }
        }
        engine::setLogSink([this](const std::string& line) { logs.push_back(line); });
        scene = engine::Scene::create();
        director->runWithScene(scene);
    }

    void TearDown() override {
        engine::Director::getInstance()->end();
        engine::setLogSink(nullptr);
    }

    void runFrames(int count, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < count; ++i) engine::Director::getInstance()->mainLoop(dt);
    }

    // Sends one touch phase for finger `id` at a world point (the default frame maps points 1:1, y flipped).
    void touch(engine::EventTouch::EventCode phase, const engine::Vec2& world, int id = 0) {
        engine::Director* director = engine::Director::getInstance();
        engine::Vec2 screen = director->convertToUI(world);
        director->getEventDispatcher()->dispatchTouches(phase, {id}, {screen});
    }

    // True when some log line contains every one of `parts`.
    bool logged(const std::vector<std::string>& parts) const {
        for (const auto& line : logs) {
            bool all = true;
            for (const auto& part : parts) all = all && line.find(part) != std::string::npos;
            if (all) return true;
        }
        return false;
    }

    engine::Scene* scene = nullptr;  // owned by the director
    std::vector<std::string> logs;
};
