/*
 * Shows the player's skins as a scrolling list and turns taps into choosing, buying or an
 * explaining bubble. Changes take one path: onSlotTapped() alters the profile and sends
 * kUpdatedUserData, and the handler of that note rebuilds the list through updateList(). The same
 * note from elsewhere refreshes the popup too. Rows are never edited in place, so the gold label,
 * prices and marks come from the same state of the profile.
 */
#include "game/screens/popups/PopupInventoryMenuMediator.h"

#include <algorithm>
#include <random>

#include "engine/base/Values.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/OnlineNotes.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/popups/InventoryRowWidget.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"

namespace {

// Without a profile or a skin dictionary the map is empty, and the list then holds only its
// dividers.
std::map<int, bool> skinsOf(UserDataProxy* profile) {
    std::map<int, bool> skins;
    engine::Dictionary* all = profile ? profile->getAllSkins() : nullptr;
    if (!all) return skins;
    for (const std::string& key : all->allKeys()) {
        // Keys are skin ids in decimal; anything else in a stored profile is ignored.
        if (key.empty() || key.size() > 3 || key.find_first_not_of("0123456789") != std::string::npos) continue;
        // At most three digits get here, so stoi can neither throw nor overflow. Ids from 400 to
        // 999 pass too, but build() leaves them out.
        skins[std::stoi(key)] = all->boolForKey(key);
    }
    return skins;
}

void randomOrder(std::vector<int>& ids) {
    // Seeded once and then carried on, so the gold skins not yet owned change places at each
    // rebuild of the list.
    static std::mt19937 random{std::random_device{}()};
    std::shuffle(ids.begin(), ids.end(), random);
}

}  // namespace

PopupInventoryMenuMediator::PopupInventoryMenuMediator() : PopupMenuMediator(NAME(), kLayout) {}

void PopupInventoryMenuMediator::onRegister() {
    engine::Node* content = loadContent();
    _profile = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME()));
    _list = dynamic_cast<engine::ui::ListView*>(findNode(content, "list"));
    if (_list) _list->setScrollBarEnabled(false);
    Utils::doLayout(content);
    updateList();
}

std::vector<const char*> PopupInventoryMenuMediator::listNotificationInterests() {
    return {ScreenNotes::kCloseAllPopupMenu, ScreenNotes::kClosePopupMenu, OnlineNotes::kUpdatedUserData, ScreenNotes::kKeyPress};
}

void PopupInventoryMenuMediator::handleNotification(Notification* notification) {
    if (std::string(notification->getName()) == OnlineNotes::kUpdatedUserData)
        updateList();
    else
        PopupMenuMediator::handleNotification(notification);
}

void PopupInventoryMenuMediator::updateList() {
    const UserData* profile = _profile ? _profile->getUserData() : nullptr;
    if (auto* gold = dynamic_cast<engine::ui::Text*>(findNode(_content, "goldLabel")))
        gold->setString(std::to_string(profile ? profile->getMoney() : 0));
    if (!_list) return;
    // Read before the items are removed, since the position belongs to the old content and is put
    // back once the new rows are laid out.
    const engine::Vec2 scroll = _list->getInnerContainerPosition();
    const bool hadItems = !_list->getItems().empty();
    _list->removeAllItems();
    const std::vector<InventoryRules::Group> groups =
        InventoryRules::build(skinsOf(_profile), profile ? profile->getSkin() : 0, profile ? profile->getMoney() : 0,
                              randomOrder);
    auto onTap = [this](const InventoryRules::Slot& slot, engine::Node* picture) { onSlotTapped(slot, picture); };
    for (size_t g = 0; g < groups.size(); ++g) {
        InventoryRowWidget* row = nullptr;
        int j = 0;
        for (const InventoryRules::Slot& slot : groups[g]) {
            // Starts a row at slots 0, 3, 6 and so on: seven skins make rows of 3, 3 and 1. When a
            // row cannot be created, its slots are passed over until the next multiple of three.
            if (j % InventoryRules::kPerRow == 0) {
                row = InventoryRowWidget::create();
                if (row) {
                    row->setTapCallback(onTap);
                    _list->pushBackCustomItem(row);
                }
            }
            if (row) row->pushItem(slot);
            // Counts a skin that pushItem() refused as well, so its row ends up shorter instead of
            // borrowing a skin from the next one.
            ++j;
        }
        // Dividers stand between groups only, so four groups get three. An empty group still gets
        // its divider.
        if (g + 1 < groups.size()) {
            engine::Node* layout = engine::ui::LayoutLoader::createNode("InventoryDiv.csb");
            auto* divider = dynamic_cast<engine::ui::Widget*>(layout ? layout->getChildByName("panelBack") : nullptr);
            if (divider) {
                // Leaving the parent drops the parent's reference, which could free the divider.
                // This extra one keeps it alive until the list holds its own.
                divider->retain();
                divider->removeFromParent();
                _list->pushBackCustomItem(divider);
                divider->release();
            }
        }
    }
    // Laid out first so that the inner container has its new size before it is moved. A refresh
    // keeps the player's place; the first fill starts at the top.
    _list->forceDoLayout();
    if (hadItems) _list->setInnerContainerPosition(scroll);
    else _list->jumpToTop();
}

void PopupInventoryMenuMediator::onSlotTapped(const InventoryRules::Slot& slot, engine::Node* picture) {
    if (!_profile) return;
    using State = InventoryRules::State;
    switch (slot.state) {
        case State::Current:
        case State::Owned:
            // sendUpdate() is called only when an owned skin that was not the current one is
            // accepted. The note goes out in either case.
            if (_profile->setCurrentSkin(slot.id) && slot.state == State::Owned) _profile->sendUpdate();
            facade->sendNotification(OnlineNotes::kUpdatedUserData);
            break;
        case State::ForSale:
            // The gold may have changed since the list was built: ask again.
            if (!_profile->hasMoney(slot.price)) {
                BubbleWidget::create(picture, TextUtil::getInstance()->makeText("ZRK,popup,need_gold"), {0, 0});
                break;
            }
            // Unlock, payment and choice are all made in the profile before the single
            // sendUpdate(), so no update goes out with the skin unlocked but unpaid.
            _profile->setSkinUnlock(slot.id, true);
            _profile->addMoney(-slot.price);
            _profile->setCurrentSkin(slot.id);
            _profile->sendUpdate();
            // Comes last because the rebuild it sets off removes the tapped row, so neither the
            // slot nor the picture may be used after it.
            facade->sendNotification(OnlineNotes::kUpdatedUserData);
            break;
        case State::TooExpensive:
            BubbleWidget::create(picture, TextUtil::getInstance()->makeText("ZRK,popup,need_gold"), {0, 0});
            break;
        case State::RatingLocked:
            BubbleWidget::create(picture, TextUtil::getInstance()->makeText("ZRK,popup,need_rating", slot.price),
                                 {0, 0});
            break;
    }
}
