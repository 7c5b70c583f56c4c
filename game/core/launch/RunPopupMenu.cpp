#include "game/core/launch/RunPopupMenu.h"

#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/match/LevelMediator.h"
#include "game/match/PopupWinMenuMediator.h"

namespace {
constexpr int kResultPopup = 0;
}

// Only the match result (id 0) exists so far; the inventory (1), leaderboard (3) and settings (4) popups and
// their slides join when their screens do.
void RunPopupMenu::execute(Notification* notification) {
    auto* id = dynamic_cast<engine::Integer*>(notification ? notification->getBody() : nullptr);
    if (!id || id->getValue() != kResultPopup) return;
    Facade* f = Facade::getInstance();
    Mediator* host = f->retrieveMediator("MainMenuMediator");
    if (!host) host = f->retrieveMediator(LevelMediator::NAME());
    if (!host || !host->getContent()) return;
    engine::Node* panel = nullptr;
    host->getContent()->enumerateChildren("//popupPanel", [&panel](engine::Node* node) {
        panel = node;
        return true;
    });
    if (!panel) return;
    auto* popup = new PopupWinMenuMediator();
    f->registerMediator(popup);
    if (popup->getContent()) panel->addChild(popup->getContent(), 0, kResultPopup);
}
