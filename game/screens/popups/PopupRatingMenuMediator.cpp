/*
 * Shows one leaderboard and follows a question-and-answer cycle with the server. `onRegister`
 * prepares the nodes, `onEntered` asks for the board once the slide has ended, and `setRatingData`
 * turns the answer into rows. `_asked` tells whether a change of filter must ask again through
 * `reload`, and `_hasData` separates waiting from an empty answer; `updateState` derives the
 * message from it, the list and the login. On level boards a tapped row asks for that player's
 * run, and `_watched` remembers where a refusal should appear.
 */
#include "game/screens/popups/PopupRatingMenuMediator.h"

#include "engine/base/Values.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/OnlineNotes.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/popups/RatingRowWidget.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"
#include "protocol/UserTopRatingData.h"

namespace {
// A touch that moved farther than this between down and up scrolled the list.
constexpr float kTapSlack = 12.0f;
}  // namespace

PopupRatingMenuMediator::PopupRatingMenuMediator() : PopupMenuMediator(NAME(), kLayout) {}

void PopupRatingMenuMediator::onRegister() {
    engine::Node* content = loadContent();
    _loading = findNode(content, "loading");
    if (_loading) {
        if (engine::ui::ActionTimeline* spin = engine::ui::LayoutLoader::createTimeline("LoadingAnim.csb")) {
            spin->clearFrameEndCallFuncs();
            _loading->stopAllActions();
            _loading->runAction(spin);
            spin->gotoFrameAndPlay(0, true);
        }
    }
    _list = dynamic_cast<engine::ui::ListView*>(findNode(content, "list"));
    if (_list) {
        _list->setScrollBarEnabled(false);
        // Hidden during the slide; `onEntered` shows it.
        _list->setVisible(false);
    }
    _stateLabel = dynamic_cast<engine::ui::Text*>(findNode(content, "stateLabel"));
    _boardLabel = dynamic_cast<engine::ui::Text*>(findNode(content, "boardLabel"));
    _ownPanel = findNode(content, "ownPanel");
    Utils::doLayout(content);
    updateBoardLabel();
    // Called already here so that an offline player sees the notice during the entrance.
    updateState();
}

std::vector<const char*> PopupRatingMenuMediator::listNotificationInterests() {
    return {OnlineNotes::kSetRatingData, ScreenNotes::kCloseAllPopupMenu, ScreenNotes::kClosePopupMenu, ScreenNotes::kUpdateRatingData, ScreenNotes::kKeyPress,
            OnlineNotes::kUserConnect,    OnlineNotes::kUserDisconnect,      OnlineNotes::kConnectionInterrupted,
            OnlineNotes::kNoHeldRun};
}

void PopupRatingMenuMediator::handleNotification(Notification* notification) {
    const std::string name = notification->getName();
    if (name == OnlineNotes::kSetRatingData) {
        // A body that is not an array becomes null, which counts as an answer with no rows.
        setRatingData(dynamic_cast<engine::Array*>(notification->getBody()));
    } else if (name == ScreenNotes::kUpdateRatingData) {
        if (auto* level = dynamic_cast<engine::Integer*>(notification->getBody())) {
            // All negative values fold into −1, so going from −1 to −5 is no change and asks
            // nothing again.
            const int filter = level->getValue() < 0 ? -1 : level->getValue();
            const bool changed = filter != _levelFilter;
            _levelFilter = filter;
            updateBoardLabel();
            // Another board asked for while one is shown: ask again once the entrance is over.
            if (changed && _asked) reload();
        }
    } else if (name == OnlineNotes::kNoHeldRun) {
        // The bubble needs a row that is still in the list. The pointer is forgotten afterwards in
        // either case, so one refusal shows at most one bubble.
        if (_watched && _list && _list->getIndex(dynamic_cast<engine::ui::Widget*>(_watched)) >= 0)
            BubbleWidget::create(_watched, TextUtil::getInstance()->makeText("ZRK,err,no_run"), engine::Vec2{0.0f, 0.0f});
        _watched = nullptr;
    } else if (name == OnlineNotes::kUserConnect || name == OnlineNotes::kUserDisconnect || name == OnlineNotes::kConnectionInterrupted) {
        updateState();
    } else {
        PopupMenuMediator::handleNotification(notification);
    }
}

void PopupRatingMenuMediator::onEntered() {
    if (_list) _list->setVisible(true);
    // From here on a changed filter reloads the board. Before this point it is merely stored, and
    // the request below picks it up.
    _asked = true;
    updateState();
    facade->sendNotification("1103", engine::Integer::create(_levelFilter));
}

void PopupRatingMenuMediator::watchRow(engine::Node* row, const std::string& objectId) {
    // The overall board has no single level whose run could be asked for, and a player without an
    // id cannot be named to the server.
    if (_levelFilter < 0 || objectId.empty()) return;
    _watched = row;
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(_levelFilter), "level");
    body->setObject(engine::String::create(objectId), "objectId");
    facade->sendNotification("1104", body);
}

void PopupRatingMenuMediator::reload() {
    // Forgotten together with the rows: the list holds them, so the pointer may not outlive the
    // clearing below.
    _watched = nullptr;
    _hasData = false;
    if (_list) _list->removeAllItems();
    if (_loading) _loading->setVisible(true);
    if (_ownPanel) _ownPanel->setVisible(false);
    updateState();
    facade->sendNotification("1103", engine::Integer::create(_levelFilter));
}

void PopupRatingMenuMediator::setRatingData(engine::Array* rows) {
    // Set even when `rows` is null or nothing in it can be used, so the spinner stops and
    // `updateState` reports an empty board instead of waiting on.
    _hasData = true;
    if (_loading) _loading->setVisible(false);
    if (!_list) return;
    _list->removeAllItems();
    _watched = nullptr;
    auto* profileProxy = dynamic_cast<UserDataProxy*>(facade->retrieveProxy(UserDataProxy::NAME()));
    const UserData* me = profileProxy ? profileProxy->getUserData() : nullptr;
    const UserTopRatingData* own = nullptr;
    int32_t topRows = 0;
    for (size_t i = 0; rows && i < rows->count(); ++i) {
        auto* record = dynamic_cast<UserTopRatingData*>(rows->getObjectAtIndex(i));
        // A row without a player or a place was not a row the server meant: it is left out.
        if (!record || !record->getUserData() || record->getPlace() < 1) continue;
        // An empty profile id matches nobody; otherwise every record with an empty id would be
        // taken for the player's own.
        const bool mine = me && !me->getObjectId().empty() && record->getUserData() &&
                          record->getUserData()->getObjectId() == me->getObjectId();
        // The board shows what a server sends: its top rows and the player's own, once.
        const bool top = record->getPlace() <= UserTopRatingData::kBoardRows && topRows < UserTopRatingData::kBoardRows;
        // The player's own record passes at any place, but only the first time. Others need a
        // place within `kBoardRows` and a free slot among the top rows, so a stranger one place
        // below the board is dropped while the player at that place is shown.
        if (mine ? own != nullptr : !top) continue;
        if (top) ++topRows;
        RatingRowWidget* row = RatingRowWidget::create();
        if (!row) continue;
        row->setData(record);
        row->setOwn(mine);
        if (_levelFilter >= 0) {
            // A tap on a row (not a drag of the list) watches that player's run; the list still scrolls.
            const std::string objectId = record->getUserData()->getObjectId();
            row->setTouchEnabled(true);
            // The touch has to reach the list as well, or a drag that starts on a row could not
            // scroll it.
            row->setSwallowTouches(false);
            // The id is captured as a copy, so the tap does not depend on the record still
            // existing.
            row->addTouchEventListener([this, row, objectId](engine::Ref*, engine::ui::TouchEventType type) {
                if (type != engine::ui::TouchEventType::Ended) return;
                // A finger that moved 6 across and 8 up travelled 10 and still taps; 13 in one
                // direction is a drag.
                if ((row->getTouchEndPosition() - row->getTouchBeganPosition()).length() > kTapSlack) return;
                watchRow(row, objectId);
            });
        }
        if (mine) own = record;
        _list->pushBackCustomItem(row);
    }
    _list->doLayout();
    _list->requestDoLayout();
    if (auto* ownLabel = _ownPanel ? dynamic_cast<engine::ui::Text*>(findNode(_ownPanel, "ownLabel")) : nullptr)
        if (own) ownLabel->setString(TextUtil::getInstance()->makeText("ZRK,popup,your_place", own->getPlace()));
    // Without an own row in the answer the panel stays hidden, so a place from an earlier board is
    // not shown.
    if (_ownPanel) _ownPanel->setVisible(own != nullptr);
    updateState();
}

void PopupRatingMenuMediator::updateBoardLabel() {
    if (!_boardLabel) return;
    TextUtil* texts = TextUtil::getInstance();
    if (_levelFilter < 0) {
        _boardLabel->setString(texts->makeText("ZRK,ui,all_levels"));
        return;
    }
    // The filter counts from zero and the title from one: filter 4 is shown as level 5, while the
    // name below is looked up under "ZRK,level,4". A level with no name text gets the number
    // alone.
    std::string board = texts->makeText("ZRK,popup,level_board", _levelFilter + 1);
    const std::string constellation = texts->makeText(("ZRK,level," + std::to_string(_levelFilter)).c_str());
    if (!constellation.empty()) board += " \u00b7 " + constellation;
    _boardLabel->setString(board);
}

void PopupRatingMenuMediator::updateState() {
    if (!_stateLabel) return;
    const bool online = AppServiceWrapper::getInstance()->isLoggedIn();
    // Without a list nothing can be shown, so any answer then counts as empty.
    const bool empty = _hasData && (!_list || _list->getItems().empty());
    if (empty) {
        _stateLabel->setString(TextUtil::getInstance()->makeText("ZRK,popup,rating_empty"));
    } else if (!_hasData && !online) {
        _stateLabel->setString(TextUtil::getInstance()->makeText("ZRK,popup,rating_offline"));
    }
    // With data present the connection no longer matters: a board already loaded stays without a
    // notice when the player goes offline.
    _stateLabel->setVisible(empty || (!_hasData && !online));
}
