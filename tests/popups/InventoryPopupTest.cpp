// The inventory: the group rules (owned, current, rating-locked, for sale, too expensive), the rows of
// three with a divider between groups, choosing a skin, buying one for gold, and the refusal.
#include <map>
#include <string>
#include <vector>

#include "PopupFixture.h"
#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/scene/Sprite.h"
#include "engine/scene/SpriteFrameCache.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/popups/InventoryRowWidget.h"
#include "game/screens/popups/InventoryRules.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/text/TextUtil.h"
#include "protocol/UserData.h"

namespace {

using State = InventoryRules::State;

std::vector<std::pair<int, State>> ids(const InventoryRules::Group& group) {
    std::vector<std::pair<int, State>> out;
    for (const InventoryRules::Slot& slot : group) out.emplace_back(slot.id, slot.state);
    return out;
}

TEST(InventoryRulesTable, GroupsOrderAndStates) {
    // Owned 0, 2 and 105, current 2; rating skins 0..4, gold skins of every group.
    const std::map<int, bool> skins = {{0, true},    {1, false},   {2, true},    {3, false},  {4, false},
                                       {100, false}, {105, true},  {101, false}, {210, false}, {200, false},
                                       {305, false}, {300, false}};
    const auto groups = InventoryRules::build(skins, 2, 3000, nullptr);
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(ids(groups[0]), (std::vector<std::pair<int, State>>{{0, State::Owned},
                                                                   {2, State::Current},
                                                                   {1, State::RatingLocked},
                                                                   {3, State::RatingLocked},
                                                                   {4, State::RatingLocked}}));
    EXPECT_EQ(groups[0][4].price, 1400) << "skin 4 asks for entry 4 of the rating table";
    EXPECT_EQ(ids(groups[1]), (std::vector<std::pair<int, State>>{
                                  {105, State::Owned}, {100, State::ForSale}, {101, State::ForSale}}));
    EXPECT_EQ(groups[1][1].price, 2000);
    EXPECT_EQ(ids(groups[2]), (std::vector<std::pair<int, State>>{{200, State::ForSale}, {210, State::ForSale}}));
    EXPECT_EQ(groups[2][1].price, 3000) << "3000 gold buys a 3000 skin";
    EXPECT_EQ(ids(groups[3]),
              (std::vector<std::pair<int, State>>{{300, State::TooExpensive}, {305, State::TooExpensive}}));
    EXPECT_EQ(groups[3][0].price, 4000);

    // One gold short of a price is too expensive; the shuffle reorders only the not-owned gold skins.
    const auto poorer = InventoryRules::build(skins, 0, 1999, [](std::vector<int>& v) {
        std::reverse(v.begin(), v.end());
    });
    EXPECT_EQ(ids(poorer[1]), (std::vector<std::pair<int, State>>{
                                  {105, State::Owned}, {101, State::TooExpensive}, {100, State::TooExpensive}}));
    EXPECT_EQ(poorer[0][0].state, State::Current);
    EXPECT_EQ(ids(poorer[0]).back().first, 4) << "rating skins stay ascending";

    const std::pair<int, int> groupsOf[] = {{0, 0}, {99, 0}, {100, 1}, {199, 1}, {250, 2}, {399, 3}, {400, -1}, {-1, -1}};
    for (const auto& [id, group] : groupsOf) EXPECT_EQ(InventoryRules::groupOf(id), group) << id;
}

class InventoryPopup : public PopupFixture {
protected:
    void open() {
        openPopup(1);
        popup = dynamic_cast<PopupInventoryMenuMediator*>(mediator(PopupInventoryMenuMediator::NAME()));
        ASSERT_NE(popup, nullptr);
    }
    std::vector<InventoryRowWidget*> rows() const {
        std::vector<InventoryRowWidget*> out;
        for (engine::ui::Widget* item : popup->getList()->getItems())
            if (auto* row = dynamic_cast<InventoryRowWidget*>(item)) out.push_back(row);
        return out;
    }
    // The row and slot showing skin `id`, found by the picture's name.
    engine::Node* picture(int id, InventoryRowWidget** rowOut = nullptr, int* slotOut = nullptr) const {
        for (InventoryRowWidget* row : rows())
            for (int slot = 1; slot <= row->getFilled(); ++slot)
                if (row->getPicture(slot)->getName() == std::to_string(id)) {
                    if (rowOut) *rowOut = row;
                    if (slotOut) *slotOut = slot;
                    return row->getPicture(slot);
                }
        return nullptr;
    }
    bool frameIs(engine::Node* node, const std::string& frame) const {
        auto* sprite = dynamic_cast<engine::Sprite*>(node);
        return sprite && sprite->getSpriteFrame() == engine::SpriteFrameCache::getInstance()->getSpriteFrameByName(frame);
    }
    // Scrolls the list so that `node` is in view.
    void scrollTo(engine::Node* node) {
        auto* list = popup->getList();
        for (size_t i = 0; i < list->getItems().size(); ++i)
            if (node->getParent()->getParent()->getParent() == list->getItems()[i]) {
                list->jumpToItem(i, {0.5f, 0.5f}, {0.5f, 0.5f});
                break;
            }
        frames(1);
    }
    void tapInList(engine::Node* node) {
        scrollTo(node);
        tapNode(node);
    }

    PopupInventoryMenuMediator* popup = nullptr;
};

TEST_F(InventoryPopup, RowsOfThreeWithADividerBetweenGroups) {
    launch();
    open();
    engine::ui::ListView* list = popup->getList();
    ASSERT_NE(list, nullptr);
    // Every skin of the profile that has a picture is shown exactly once; the groups are cut by three dividers.
    int dividers = 0, shown = 0;
    for (engine::ui::Widget* item : list->getItems()) {
        if (auto* row = dynamic_cast<InventoryRowWidget*>(item)) {
            EXPECT_GE(row->getFilled(), 1);
            EXPECT_LE(row->getFilled(), 3);
            shown += row->getFilled();
        } else {
            ++dividers;
        }
    }
    EXPECT_EQ(dividers, 3);
    int pictured = 0;
    for (const std::string& key : profile()->getAllSkins()->allKeys())
        pictured += engine::SpriteFrameCache::getInstance()->getSpriteFrameByName("img/skin_" + key + ".png") != nullptr;
    EXPECT_EQ(shown, pictured);

    // The current skin stands without background, with the select mark; a rating skin shows its rating.
    const int current = profile()->getCurrentSkin();
    InventoryRowWidget* row = nullptr;
    int slot = 0;
    ASSERT_NE(picture(current, &row, &slot), nullptr);
    EXPECT_FALSE(row->getBackground(slot)->isVisible());
    EXPECT_TRUE(row->getBackground(slot)->getChildByName("select")->isVisible());
    if (!profile()->isSkinUnlock(4)) {
        ASSERT_NE(picture(4, &row, &slot), nullptr);
        engine::Node* back = row->getBackground(slot);
        EXPECT_TRUE(back->isVisible());
        EXPECT_TRUE(back->getChildByName("ring")->isVisible());
        // The needed rating is marked with the rating's picture, not with the rings' one.
        EXPECT_TRUE(frameIs(back->getChildByName("ring"), "img/pvp_icon.png"));
        EXPECT_EQ(dynamic_cast<engine::ui::Text*>(back->getChildByName("price"))->getString(), "1400+");
        EXPECT_TRUE(frameIs(row->getPicture(slot), "img/skin_4.png"));
        // A tap says which rating opens it, and changes nothing.
        tapInList(row->getPicture(slot));
        frames(20);
        EXPECT_TRUE(bubbleShows(TextUtil::getInstance()->makeText("ZRK,popup,need_rating", 1400)));
        EXPECT_NE(TextUtil::getInstance()->makeText("ZRK,popup,need_rating", 1400).find("1400"), std::string::npos);
        EXPECT_FALSE(profile()->isSkinUnlock(4));
    }
    // Skins for gold wear the gold icon, the one currency there is.
    for (engine::ui::Widget* item : list->getItems())
        if (auto* goldRow = dynamic_cast<InventoryRowWidget*>(item))
            for (int i = 1; i <= goldRow->getFilled(); ++i) {
                engine::Node* mark = goldRow->getBackground(i)->getChildByName("gold");
                ASSERT_NE(mark, nullptr);
                EXPECT_TRUE(frameIs(mark, "img/gold.png"));
            }
}

TEST_F(InventoryPopup, BuyingWithEnoughGoldAndARefusalWithout) {
    launch();
    ASSERT_FALSE(profile()->isSkinUnlock(210));
    profile()->addMoney(3000 - profile()->getUserData()->getMoney());
    open();
    InventoryRowWidget* row = nullptr;
    int slot = 0;
    engine::Node* skin = picture(210, &row, &slot);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(frameIs(skin, "img/random.png")) << "an unbought gold skin is a mystery";
    EXPECT_EQ(dynamic_cast<engine::ui::Text*>(row->getBackground(slot)->getChildByName("price"))->getString(), "3000");
    // A skin of group 3 costs more than there is: the tap explains and changes nothing.
    engine::Node* dear = picture(300);
    ASSERT_NE(dear, nullptr);
    recorder->clear();
    tapInList(dear);
    frames(20);
    EXPECT_TRUE(bubbleShows(TextUtil::getInstance()->makeText("ZRK,popup,need_gold")));
    EXPECT_EQ(profile()->getUserData()->getMoney(), 3000);
    EXPECT_FALSE(profile()->isSkinUnlock(300));
    EXPECT_EQ(recorder->count("1280"), 0);
    tap({40, 840});  // the window's own corner: the bubble goes, the popup stays
    frames(20);

    scrollTo(picture(210));
    const engine::Vec2 scrolled = popup->getList()->getInnerContainerPosition();
    tapNode(picture(210));
    frames(2);
    EXPECT_TRUE(profile()->isSkinUnlock(210));
    EXPECT_EQ(profile()->getUserData()->getMoney(), 0);
    EXPECT_EQ(profile()->getCurrentSkin(), 210) << "a bought skin is worn";
    ASSERT_GE(recorder->count("1280"), 1) << "the profile goes to the server";
    EXPECT_TRUE(profile()->getUserData()->getNeedUpdate());
    // The list was rebuilt with 210 owned and current, and did not jump.
    skin = picture(210, &row, &slot);
    ASSERT_NE(skin, nullptr);
    EXPECT_TRUE(frameIs(skin, "img/skin_210.png"));
    EXPECT_FALSE(row->getBackground(slot)->isVisible());
    EXPECT_NEAR(popup->getList()->getInnerContainerPosition().y, scrolled.y, 1.0f);

    // Choosing an owned skin wears it; the main menu's home button follows through "updated_user_data".
    recorder->clear();
    tapInList(picture(0));
    frames(2);
    EXPECT_EQ(profile()->getCurrentSkin(), 0);
    EXPECT_GE(recorder->count("updated_user_data"), 1);
}

TEST_F(InventoryPopup, TheMouseWheelScrollsTheSkins) {
    launch();
    open();
    frames(60);
    engine::ui::ListView* list = popup->getList();
    const engine::Size size = list->getContentSize();
    const engine::Vec2 middle = list->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
    const engine::Vec2 top = list->getInnerContainerPosition();
    ASSERT_LT(list->getMinPosition().y, 0.0f) << "more skins than the view shows";
    engine::Director* director = engine::Director::getInstance();
    director->getEventDispatcher()->dispatchMouseScroll({0, -2}, director->convertToUI(middle));
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, top.y + 2 * engine::ui::ScrollView::kWheelStep);
    director->getEventDispatcher()->dispatchMouseScroll({0, 5}, director->convertToUI(middle));
    EXPECT_FLOAT_EQ(list->getInnerContainerPosition().y, top.y);
}

}  // namespace
