// Nothing the player must reach lies under the match HUD (the info panel along the top, the exit button in
// the corner), on every level and the three phone screens: neither at the start of the level, nor where the
// camera frames the thing itself (the hero heading for it).
#include <box2d/box2d.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "engine/scene/Sprite.h"
#include "game/core/Facade.h"
#include "game/level/FollowCamera.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/RUBEImageInfo.h"
#include "game/screens/level/LevelMediator.h"
#include "game/util/Utils.h"
#include "protocol/LevelManifest.h"

namespace {

using MatchHudFit = MenuFixture;

engine::Rect worldBox(engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The images of the things the hero has to reach: the finish ring, its stars, the anchors on its half (the
// middle included), the mouth of its portal and its pad.
bool mustReach(const RUBEImageInfo& image) {
    const std::string& name = image.name;
    if (name == "finishRing" || name == "pedestal_A" || name == "portalHeroA") return true;
    if (name.rfind("star_", 0) == 0 && endsWith(name, "_A")) return true;
    return name == "target" && image.body && image.body->GetPosition().x <= 0.5f;
}

// At the start the player looks for the goals and the first anchor: the ring, the stars, the pad, the
// portal's mouth, and the anchors a rope reaches from where the hero stands (2 m, a little more for the
// swing).
bool lookedForAtTheStart(const RUBEImageInfo& image, const b2Vec2& start) {
    if (!mustReach(image)) return false;
    if (image.name != "target") return true;
    return b2Distance(image.body->GetPosition(), start) <= 3.0f;
}

TEST_F(MatchHudFit, NothingToReachLiesUnderTheHudOnAnyLevel) {
    const engine::Size screens[] = {{480, 720}, {640, 960}, {1080, 1920}};
    const int levels = static_cast<int>(LevelManifest::shipped().levels().size());
    ASSERT_EQ(levels, 13);
    for (const engine::Size& frame : screens) {
        const std::string size =
            std::to_string(static_cast<int>(frame.width)) + "x" + std::to_string(static_cast<int>(frame.height));
        TearDown();
        frameSize = frame;
        SetUp();
        for (int level = 0; level < levels; ++level) {
            const std::string where = size + " level " + std::to_string(level);
            engine::Dictionary* body = engine::Dictionary::create();
            body->setObject(engine::Integer::create(level), "level");
            Facade::getInstance()->sendNotification("run_level_scene", body);
            auto* screen =
                dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
            ASSERT_NE(screen, nullptr) << where;
            GameLayer* layer = screen->getGameLayer();
            ASSERT_NE(layer, nullptr) << where;
            // The start, once the camera has settled on the hero at rest.
            frames(90);
            std::vector<engine::Rect> hud;
            for (const char* part : {"panelInfo", "exitButton"}) {
                engine::Node* node = Utils::findNode(screen->getContent(), part);
                ASSERT_NE(node, nullptr) << where << " " << part;
                hud.push_back(worldBox(node));
            }
            auto under = [&](RUBEImageInfo& image) {
                const engine::Rect box = worldBox(image.sprite);
                for (const engine::Rect& part : hud)
                    if (box.intersectsRect(part)) return true;
                return false;
            };
            int checked = 0;
            const b2Vec2 start = layer->getHero()->getStartPosition();
            for (const auto& image : layer->getImages()) {
                if (!lookedForAtTheStart(*image, start) || !image->sprite) continue;
                ++checked;
                EXPECT_FALSE(under(*image)) << where << ": " << image->name << " under the HUD at the start" << " box " << worldBox(image->sprite).origin.x << "," << worldBox(image->sprite).origin.y << " " << worldBox(image->sprite).size.width << "x" << worldBox(image->sprite).size.height << " hud " << hud[0].origin.y << " screen " << engine::Director::getInstance()->getVisibleSize().height;
            }
            EXPECT_GE(checked, 5) << where;
            // Framed by the camera as the hero heading for it frames it: out from under the HUD.
            for (const auto& image : layer->getImages()) {
                if (!mustReach(*image) || !image->sprite) continue;
                const engine::Vec2 at = image->body ? engine::Vec2{image->body->GetPosition().x,
                                                                   image->body->GetPosition().y}
                                                    : image->center;
                layer->getCamera()->jumpTo(at);
                EXPECT_FALSE(under(*image)) << where << ": " << image->name << " at (" << at.x << ", " << at.y
                                            << ") stays under the HUD when framed";
            }
            Facade::getInstance()->removeMediator(LevelMediator::NAME());
        }
    }
}

}  // namespace
