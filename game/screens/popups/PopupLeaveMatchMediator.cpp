/*
 * Asks a yes-or-no question over a paused activity and answers with one of two notes given at
 * construction, so the match and the tutorial share the code. Leave sends its note straight from
 * the tap. Every other way out ends in `onRemove`, which sends the stay note unless `_leaving` was
 * set, so removal is the one place where staying is announced.
 */
#include "game/screens/popups/PopupLeaveMatchMediator.h"

#include <string>

#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/screens/ScreenNotes.h"
#include "game/util/Utils.h"

PopupLeaveMatchMediator::PopupLeaveMatchMediator()
    : PopupLeaveMatchMediator(NAME(), kLayout, ScreenNotes::kGoToMainMenu, ScreenNotes::kStayInMatch) {}

PopupLeaveMatchMediator::PopupLeaveMatchMediator(const char* name, const char* layout, const char* leaveNote,
                                                 const char* stayNote)
    : PopupMenuMediator(name, layout), _leaveNote(leaveNote), _stayNote(stayNote) {}

// Only the registry name, layout and two notes differ. The notes are kept as bare pointers, so
// they must outlive the popup.
PopupLeaveMatchMediator* PopupLeaveMatchMediator::skipTutorial() {
    return new PopupLeaveMatchMediator(kSkipTutorialName, kSkipTutorialLayout, ScreenNotes::kSkipTutorial,
                                       ScreenNotes::kStayInTutorial);
}

void PopupLeaveMatchMediator::onRegister() {
    loadContent();
    _leave = SpriteButton(findNode(_content, "leaveButton"));
    _stay = SpriteButton(findNode(_content, "stayButton"));
    if (_leave) {
        _leave.addTouchEventListener(
            [this](engine::Ref*, engine::ui::TouchEventType type) {
                if (type != engine::ui::TouchEventType::Ended) return;
                // Set before the note goes out: whoever handles it may remove this popup at once,
                // and `onRemove` would then send the stay note as well.
                _leaving = true;
                Facade::getInstance()->sendNotification(_leaveNote);
            },
            true, false);
    }
    if (_stay) {
        _stay.addTouchEventListener(
            [](engine::Ref*, engine::ui::TouchEventType type) {
                // Stay only asks for closing; the stay note follows from `onRemove`.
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
    // The match (or the tutorial) waited for the answer; unless the player leaves, it goes on.
    if (!_leaving) Facade::getInstance()->sendNotification(_stayNote);
}

void PopupLeaveMatchMediator::handleNotification(Notification* notification) {
    // The match waits beneath: the question goes at once, with no slide to wait for.
    if (std::string(notification->getName()) == ScreenNotes::kCloseAllPopupMenu) {
        // Nothing of this object may be touched after the removal, which can release its last
        // reference.
        Facade::getInstance()->removeMediator(getName());
        return;
    }
    PopupMenuMediator::handleNotification(notification);
}
