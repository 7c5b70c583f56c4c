#include "game/screens/popups/PopupLeaveMatchMediator.h"

#include <string>

#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/screens/ScreenNotes.h"
#include "game/util/Utils.h"

PopupLeaveMatchMediator::PopupLeaveMatchMediator() : PopupMenuMediator(NAME(), kLayout) {}

void PopupLeaveMatchMediator::onRegister() {
    loadContent();
    _leave = SpriteButton(findNode(_content, "leaveButton"));
    _stay = SpriteButton(findNode(_content, "stayButton"));
    if (_leave) {
        _leave.addTouchEventListener(
            [this](engine::Ref*, engine::ui::TouchEventType type) {
                if (type != engine::ui::TouchEventType::Ended) return;
                _leaving = true;
                Facade::getInstance()->sendNotification(ScreenNotes::kGoToMainMenu);
            },
            true, false);
    }
    if (_stay) {
        _stay.addTouchEventListener(
            [](engine::Ref*, engine::ui::TouchEventType type) {
                if (type == engine::ui::TouchEventType::Ended)
                    Facade::getInstance()->sendNotification(ScreenNotes::kCloseAllPopupMenu);
            },
            true, false);
    }
    Utils::doLayout(_content);
}

void PopupLeaveMatchMediator::onRemove() {
    if (_leave) _leave.removeAllEventsListeners();
    if (_stay) _stay.removeAllEventsListeners();
    PopupMenuMediator::onRemove();
    // The match waited for the answer; unless the player leaves, it goes on.
    if (!_leaving) Facade::getInstance()->sendNotification(ScreenNotes::kStayInMatch);
}

void PopupLeaveMatchMediator::handleNotification(Notification* notification) {
    // The match waits beneath: the question goes at once, with no slide to wait for.
    if (std::string(notification->getName()) == ScreenNotes::kCloseAllPopupMenu) {
        Facade::getInstance()->removeMediator(NAME());
        return;
    }
    PopupMenuMediator::handleNotification(notification);
}
