// Every text of the main menu, the pre-match screen and the connection screen fits, in English and Russian,
// on the small, the design and the full-HD screen: inside the visible screen, within its wrapping width, and
// inside the button it labels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "MenuFixture.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/screens/menu/ConnectionMenuMediator.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/menu/MainMenuMediator.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "protocol/UserData.h"

namespace {

using ScreensFit = MenuFixture;

bool shown(engine::Node* node) {
    for (; node; node = node->getParent())
        if (!node->isVisible()) return false;
    return true;
}

// The world rectangle of a node's content.
engine::Rect worldBox(engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

bool inside(const engine::Rect& inner, const engine::Rect& outer, float slack) {
    return inner.origin.x >= outer.origin.x - slack && inner.origin.y >= outer.origin.y - slack &&
           inner.origin.x + inner.size.width <= outer.origin.x + outer.size.width + slack &&
           inner.origin.y + inner.size.height <= outer.origin.y + outer.size.height + slack;
}

// The visible screen.
engine::Rect screenBox() {
    engine::Director* director = engine::Director::getInstance();
    return {director->getVisibleOrigin().x, director->getVisibleOrigin().y, director->getVisibleSize().width,
            director->getVisibleSize().height};
}

// Checks every shown text under `root`, skipping the subtrees `skip` accepts.
void checkTexts(engine::Node* root, const std::function<bool(engine::Node*)>& skip, const std::string& where) {
    ASSERT_NE(root, nullptr) << where;
    engine::Director* director = engine::Director::getInstance();
    const engine::Rect screen{director->getVisibleOrigin().x, director->getVisibleOrigin().y,
                              director->getVisibleSize().width, director->getVisibleSize().height};
    int checked = 0;
    std::function<void(engine::Node*)> walk = [&](engine::Node* node) {
        for (engine::Node* child : node->getChildren()) {
            if (skip(child)) continue;
            auto* label = dynamic_cast<engine::ui::Text*>(child);
            if (label && shown(label) && !label->getString().empty()) {
                ++checked;
                const std::string what = where + " " + label->getName() + " \"" + label->getString() + "\"";
                const engine::Rect box = worldBox(label);
                EXPECT_TRUE(inside(box, screen, 1.0f)) << what << " leaves the screen";
                if (label->getMaxWidth() > 0)
                    EXPECT_LE(label->getRenderedSize().width, label->getMaxWidth() + 0.5f) << what << " is too wide";
                // A button's title ("label", as SpriteButton names it) stays on the button.
                auto* button = dynamic_cast<engine::ui::ImageView*>(label->getParent());
                if (button && label->getName() == "label")
                    EXPECT_TRUE(inside(box, worldBox(button), 1.0f)) << what << " sticks out of its button";
            }
            walk(child);
        }
    };
    walk(root);
    EXPECT_GT(checked, 0) << where;
}

TEST_F(ScreensFit, EveryTextFitsOnEveryScreenInBothLanguages) {
    // Three phones and a landscape window, where the portrait design stands as high as the window.
    const engine::Size screens[] = {{480, 720}, {640, 960}, {1080, 1920}, {900, 600}};
    for (const engine::Size& frame : screens) {
        for (const char* language : {"en", "ru"}) {
            const std::string where = std::to_string(static_cast<int>(frame.width)) + "x" +
                                      std::to_string(static_cast<int>(frame.height)) + " " + language;
            SCOPED_TRACE(where);
            TearDown();
            frameSize = frame;
            SetUp();
            ASSERT_TRUE(TextUtil::getInstance()->loadLanguage(language));
            // Every screen built again in that language, the curtain too.
            Facade::getInstance()->sendNotification("run_main_scene");
            frames(40);
            // The longest level name and a later constellation, then level 0 again.
            rebuildMenu(0, {{0, 7}});
            for (int page : {12, 3, 1, 0}) {
                menu()->selectLevel(page);
                frames(40);
                const int current = MainMenuMediator::_currentLevel;
                engine::ui::ListView* list = menu()->getLevelList();
                checkTexts(
                    menu()->getContent(),
                    [&](engine::Node* node) {
                        // Only the page in view: the others are scrolled out and clipped by the list.
                        return node->getParent() == list && list->getIndex(dynamic_cast<engine::ui::Widget*>(node)) != current;
                    },
                    where + " menu page " + std::to_string(page));
            }
            // The pre-match screen, closed.
            engine::Dictionary* body = engine::Dictionary::create();
            body->setObject(engine::Integer::create(0), "level");
            Facade::getInstance()->sendNotification("go_to_match", body);
            frames(40);
            checkTexts(curtain()->getContent(), [](engine::Node*) { return false; }, where + " pre-match");
            // Each boost says what it does, under its own button: apart from the other two and clear of the
            // play button and the training box.
            std::vector<engine::Rect> told;
            for (const char* boost : {"magnet", "funnel", "catapult"}) {
                engine::Node* button = curtain()->getBoostPanel()->getChildByName(boost);
                ASSERT_NE(button, nullptr) << boost;
                auto* desc = dynamic_cast<engine::ui::Text*>(button->getChildByName("desc"));
                ASSERT_NE(desc, nullptr) << where << " " << boost;
                EXPECT_TRUE(shown(desc)) << where << " " << boost;
                EXPECT_EQ(desc->getString(),
                          TextUtil::getInstance()->makeText((std::string("ZRK,ui,") + boost + "_desc").c_str()))
                    << where << " " << boost;
                EXPECT_GT(desc->getString().size(), 8u) << where << " " << boost;
                const engine::Rect box = worldBox(desc);
                EXPECT_LT(box.getMaxY(), worldBox(button).getMinY()) << where << " " << boost << " is not under it";
                for (const engine::Rect& other : told)
                    EXPECT_FALSE(box.intersectsRect(other)) << where << " " << boost << " meets another boost's";
                for (const char* below : {"playBtn", "local"})
                    EXPECT_FALSE(box.intersectsRect(worldBox(curtain()->getRunPanel()->getChildByName(below))))
                        << where << " " << boost << " lies over " << below;
                told.push_back(box);
            }
            // With no gold, the bubble a boost's tap opens covers none of the boosts (their prices and lines
            // above all), nor the gold, nor the play button, and stays on the screen.
            user()->setMoney(0);
            for (const char* boost : {"magnet", "funnel", "catapult"}) {
                engine::Node* button = curtain()->getBoostPanel()->getChildByName(boost);
                tap(button);
                frames(30);
                BubbleWidget* bubble = nullptr;
                for (engine::Node* node : BubbleWidget::getMainScene()->getChildren())
                    if (auto* shownBubble = dynamic_cast<BubbleWidget*>(node)) bubble = shownBubble;
                ASSERT_NE(bubble, nullptr) << where << " " << boost;
                EXPECT_EQ(bubble->getLabel()->getString(),
                          TextUtil::getInstance()->makeText("ZRK,popup,need_gold_boost"));
                const engine::Rect body = worldBox(bubble->getBody());
                EXPECT_TRUE(inside(body, screenBox(), 1.0f)) << where << " " << boost << "'s bubble leaves the screen";
                for (const char* other : {"magnet", "funnel", "catapult"}) {
                    engine::Node* near = curtain()->getBoostPanel()->getChildByName(other);
                    for (engine::Node* part : {near, near->getChildByName("goldLabel"), near->getChildByName("desc")})
                        EXPECT_FALSE(body.intersectsRect(worldBox(part)))
                            << where << " " << boost << "'s bubble covers " << other << " " << part->getName();
                }
                EXPECT_FALSE(body.intersectsRect(worldBox(curtain()->getRunPanel()->getChildByName("playBtn"))))
                    << where << " " << boost << "'s bubble covers the play button";
                EXPECT_FALSE(body.intersectsRect(worldBox(curtain()->getGoldLabel())))
                    << where << " " << boost << "'s bubble covers the gold";
                bubble->removeFromParent();
            }
            // Searching (the play button gone, the search line shown): the spinning mark and the line lie
            // over none of the boosts, their prices, the check box or the cancel button.
            curtain()->getPlayButton().getNode()->setVisible(false);
            curtain()->getSearchLabel()->setVisible(true);
            for (const char* name : {"searchSpinner", "searchText"}) {
                engine::Node* mark = curtain()->getSearchLabel()->getChildByName(name);
                ASSERT_NE(mark, nullptr) << name;
                const engine::Rect box = worldBox(mark);
                std::function<void(engine::Node*)> clear = [&](engine::Node* node) {
                    for (engine::Node* child : node->getChildren()) {
                        const engine::Rect other = worldBox(child);
                        if (shown(child) && other.size.width > 0 && other.size.height > 0)
                            EXPECT_FALSE(box.intersectsRect(other)) << where << " searching: " << name
                                                                    << " lies over " << child->getName();
                        clear(child);
                    }
                };
                for (engine::Node* panel : {curtain()->getBoostPanel(), curtain()->getRunPanel()}) clear(panel);
            }
            curtain()->getSearchLabel()->setVisible(false);
            curtain()->getPlayButton().getNode()->setVisible(true);
            Facade::getInstance()->sendNotification("open_main_menu");
            frames(40);
            Facade::getInstance()->sendNotification("run_connection_menu");
            frames(10);
            Mediator* connection = Facade::getInstance()->retrieveMediator(ConnectionMenuMediator::NAME());
            ASSERT_NE(connection, nullptr);
            checkTexts(connection->getContent(), [](engine::Node*) { return false; }, where + " connection");
        }
    }
}

}  // namespace
