/*
 * Holds the fixed list that ties a popup id to its mediator name, layout, menu button and factory,
 * and looks entries up by id. A caller finds the entry first and then calls its create pointer, so
 * no mediator is built until its popup is wanted.
 */
#include "game/screens/popups/PopupTable.h"

#include "game/screens/ScreenNotes.h"
#include "game/screens/popups/PopupInventoryMenuMediator.h"
#include "game/screens/popups/PopupLeaveMatchMediator.h"
#include "game/screens/popups/PopupRatingMenuMediator.h"
#include "game/screens/popups/PopupSettingsMenuMediator.h"
#include "game/screens/popups/PopupWinMenuMediator.h"

namespace {
// Turns a constructor into a plain function, whose address fits the create field of PopupEntry.
template <typename T>
Mediator* make() {
    return new T();
}
}  // namespace

const std::vector<PopupEntry>& PopupTable::entries() {
    // Built on the first call and constant from then on, so the pointers that find() hands out
    // stay valid.
    static const std::vector<PopupEntry> table = {
        {ScreenNotes::kResultPopup, PopupWinMenuMediator::NAME(), PopupWinMenuMediator::kLayout, "", false,
         make<PopupWinMenuMediator>},
        {ScreenNotes::kLeaveMatchPopup, PopupLeaveMatchMediator::NAME(), PopupLeaveMatchMediator::kLayout, "", false,
         make<PopupLeaveMatchMediator>},
        {ScreenNotes::kSkipTutorialPopup, PopupLeaveMatchMediator::kSkipTutorialName,
         PopupLeaveMatchMediator::kSkipTutorialLayout, "", false, [] -> Mediator* { return PopupLeaveMatchMediator::skipTutorial(); }},
        {ScreenNotes::kRatingPopup, PopupRatingMenuMediator::NAME(), PopupRatingMenuMediator::kLayout,
         "ratingsButton", true, make<PopupRatingMenuMediator>},
        {ScreenNotes::kSettingsPopup, PopupSettingsMenuMediator::NAME(), PopupSettingsMenuMediator::kLayout,
         "settingsButton", true, make<PopupSettingsMenuMediator>},
        {ScreenNotes::kInventoryPopup, PopupInventoryMenuMediator::NAME(), PopupInventoryMenuMediator::kLayout,
         "inventoryButton", true, make<PopupInventoryMenuMediator>},
    };
    return table;
}

const PopupEntry* PopupTable::find(int id) {
    for (const PopupEntry& entry : entries()) {
        // The first match wins, so ids must differ between rows.
        if (entry.id == id) return &entry;
    }
    return nullptr;
}
