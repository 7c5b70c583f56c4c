// The game's own levels as a player first meets them: the hero on screen from the first frame and right after
// a reset, and each level's title in both text tables.
#include <gtest/gtest.h>

#include <box2d/box2d.h>
#include <rapidjson/document.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/app/Director.h"
#include "engine/base/Ref.h"
#include "engine/io/FileUtils.h"
#include "engine/physics/RubeScene.h"
#include "engine/scene/Sprite.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/RUBEImageInfo.h"
#include "game/match/HeadlessMatch.h"
#include "game/match/StampWorker.h"
#include "game/util/Utils.h"
#include "protocol/LevelManifest.h"

namespace {

// The level screen's info panel covers this many points at the top.
constexpr float kHudHeight = 140.0f;

std::string readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

class LevelScenes : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override {
        engine::Director::getInstance()->end();
        engine::FileUtils::getInstance()->setSearchPaths({});
        engine::AutoreleasePool::shared().drain();
    }

    // Whether the hero is inside the screen and below the info panel.
    static bool heroOnScreen(HeadlessMatch& match, std::string& where) {
        GameLayer* layer = match.getLayer();
        const b2Vec2 p = layer->getHero()->getBody()->GetPosition();
        const engine::Vec2 q = layer->convertToWorldSpace(engine::Vec2{p.x, p.y});
        const engine::Size screen = engine::Director::getInstance()->getWinSize();
        where = "(" + std::to_string(q.x) + ", " + std::to_string(q.y) + ")";
        const float r = 20.0f;  // the hero's radius on screen
        return q.x >= r && q.x <= screen.width - r && q.y >= r && q.y <= screen.height - kHudHeight - r;
    }
};

TEST_P(LevelScenes, TheHeroIsOnScreenFromTheFirstFrameAndAfterAReset) {
    HeadlessMatch match;
    HeadlessMatch::Options options;
    options.level = GetParam();
    options.packageDir = PENDULA_PACKAGE_DIR;
    options.autopilot = false;
    std::string error;
    ASSERT_TRUE(match.load(options, &error)) << error;
    match.start();
    match.frame(1.0f / 60.0f);
    std::string where;
    EXPECT_TRUE(heroOnScreen(match, where)) << "first frame, hero at " << where;

    // Falling fast far down the level: the view keeps up.
    Hero* hero = match.getLayer()->getHero();
    {
        std::lock_guard<GameLayer::WorldLock> lock(match.getLayer()->getWorldLock());
        hero->getBody()->SetTransform(b2Vec2(hero->getStartPosition().x, 1.0f), 0.0f);
        hero->getBody()->SetLinearVelocity(b2Vec2(0.0f, -8.0f));
    }
    for (int i = 0; i < 30; ++i) match.frame(1.0f / 60.0f);
    EXPECT_TRUE(heroOnScreen(match, where)) << "falling, hero at " << where;
    // Out of the bottom: the level world puts it back at its start in the next frame, and that frame shows it.
    const int resets = match.getResets();
    {
        std::lock_guard<GameLayer::WorldLock> lock(match.getLayer()->getWorldLock());
        hero->getBody()->SetTransform(b2Vec2(hero->getStartPosition().x, -6.0f), 0.0f);
    }
    match.frame(1.0f / 60.0f);
    ASSERT_EQ(match.getResets(), resets + 1);
    EXPECT_TRUE(heroOnScreen(match, where)) << "after the reset, hero at " << where;
    // And its skin is drawn there in that frame.
    const engine::Vec2 skin = match.getLayer()->getInfoByName("headBody")->sprite->getPosition();
    EXPECT_NEAR(skin.x, hero->getStartPosition().x, 1e-3f);
    EXPECT_NEAR(skin.y, hero->getStartPosition().y, 1e-3f);
    match.finish();
}

TEST_P(LevelScenes, TheTitleIsInBothTextTables) {
    const std::string file = std::string(PENDULA_PACKAGE_DIR) + "/level" + std::to_string(GetParam()) + ".json";
    std::string reason;
    std::unique_ptr<engine::RubeScene> scene = engine::RubeScene::fromJson(readFile(file), &reason);
    ASSERT_TRUE(scene) << reason;
    EXPECT_FALSE(scene->worldProperties().getString("title").empty());
    const std::string key = scene->worldProperties().getString("titleText");
    EXPECT_EQ(key, LevelManifest::shipped().level(GetParam())->title);
    std::vector<std::string> parts;
    Utils::split(key, ',', parts);
    ASSERT_EQ(parts.size(), 3u) << key;
    for (const char* language : {"en", "ru"}) {
        rapidjson::Document table;
        table.Parse(readFile(std::string(PENDULA_PACKAGE_DIR) + "/texts/text_" + language + ".json").c_str());
        ASSERT_TRUE(table.IsObject()) << language;
        const rapidjson::Value* node = &table;
        for (const std::string& part : parts) {
            ASSERT_TRUE(node->IsObject() && node->HasMember(part.c_str())) << key << " in " << language;
            node = &(*node)[part.c_str()];
        }
        ASSERT_TRUE(node->IsString());
        EXPECT_GT(node->GetStringLength(), 2u) << key << " in " << language;
    }
}

std::vector<int> manifestLevels() {
    std::vector<int> ids;
    for (const LevelEntry& level : LevelManifest::shipped().levels()) ids.push_back(level.id);
    return ids;
}

INSTANTIATE_TEST_SUITE_P(OurLevels, LevelScenes, ::testing::ValuesIn(manifestLevels()),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "level" + std::to_string(info.param);
                         });

}  // namespace
