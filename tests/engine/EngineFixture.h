#pragma once

#include <gtest/gtest.h>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/scene/Scene.h"

// A clean director with a running scene; every test starts and ends with `Director::end`.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::getInstance()->end();
        scene = engine::Scene::create();
        engine::Director::getInstance()->runWithScene(scene);
    }
    void TearDown() override { engine::Director::getInstance()->end(); }

    // Runs `count` frames of `dt` seconds through the real main loop.
    void runFrames(int count, float dt) {
        for (int i = 0; i < count; ++i) engine::Director::getInstance()->mainLoop(dt);
    }

    engine::Scene* scene = nullptr;  // owned by the director
};
