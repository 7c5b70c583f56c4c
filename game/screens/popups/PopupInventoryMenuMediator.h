#pragma once

#include "game/screens/popups/InventoryRules.h"
#include "game/screens/popups/PopupMenuMediator.h"

class UserDataProxy;
namespace engine::ui {
class ListView;
}

// The inventory popup (id 1, "InventoryMenu.csb"): every skin of the profile in four groups, three to a row,
// with a divider between groups. A tap on an owned skin chooses it; a tap on a gold skin buys it when the gold
// suffices (the profile is sent with "1280") and chooses it, or explains in a bubble that it does not. Rating
// skins show the rating that unlocks them. Rebuilt on every "updated_user_data", keeping the scroll position.
// Create with new (autoreleased; the facade keeps it). Main thread only.
class PopupInventoryMenuMediator : public PopupMenuMediator {
public:
    static const char* NAME() { return "PopupInventoryMenuMediator"; }
    // Its layout.
    static constexpr const char* kLayout = "InventoryMenu.csb";

    PopupInventoryMenuMediator();

    void onRegister() override;
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Rebuilds the list from the profile, keeping the scroll position.
    void updateList();
    // What a tap on `slot` does (`picture`, borrowed, anchors a refusal bubble).
    void onSlotTapped(const InventoryRules::Slot& slot, engine::Node* picture);
    // The list (borrowed).
    engine::ui::ListView* getList() const { return _list; }

private:
    UserDataProxy* _profile = nullptr;
    engine::ui::ListView* _list = nullptr;
};
