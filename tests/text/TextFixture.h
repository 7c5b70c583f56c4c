/*
 * Gives text tests a registered mediator to evaluate with and a way to fill the shared TextUtil
 * table, then clears both after each test.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/base/Ref.h"
#include "game/core/Facade.h"
#include "game/text/TextPreprocessor.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"

// A facade with the text language's mediator registered, and a text table loaded from JSON.
class TextFixture : public ::testing::Test {
protected:
    void SetUp() override {
        mediator = new TextPreprocessorMediator();
        Facade::getInstance()->registerMediator(mediator);
    }

    void TearDown() override {
        // Properties outlive a test unless removed, so a test that sets one under a new name must
        // add it here.
        for (const char* name :
             {"p", "q", "locale", "quests_0", "quests_1", "quests_2", "today", "count", "mouse", "auto_rope"})
            TextPreprocessor::removeProperty(name);
        TextUtil::destroyInstance();
        Facade::destroyInstance();
        engine::AutoreleasePool::shared().drain();
    }

    // A failed ASSERT leaves only this helper; the calling test carries on.
    void loadTable(const std::string& json) { ASSERT_TRUE(TextUtil::getInstance()->loadTable(json)) << json; }

    std::string run(const std::string& text) { return mediator->exec(text); }

    TextPreprocessorMediator* mediator = nullptr;
};

struct TextCase {
    const char* text;
    const char* expected;
};
