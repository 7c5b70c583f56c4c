#pragma once

#include "game/screens/popups/PopupMenuMediator.h"

namespace engine {
class Array;
namespace ui {
class ListView;
class Text;
}  // namespace ui
}  // namespace engine

// The leaderboard popup (id 3, "RatingMenu.csb"): the overall board by rating (level filter −1) or one
// level's board by finish time, as the server answers "1103". A spinner runs until the answer; an empty
// answer, or one whose rows could not be read, says there is nothing to show; while offline it says so.
// The asking player's own row is highlighted and their place shown below the list. Create with new
// (autoreleased; the facade keeps it). Main thread only.
class PopupRatingMenuMediator : public PopupMenuMediator {
public:
    static const char* NAME() { return "PopupRatingMenuMediator"; }
    // Its layout.
    static constexpr const char* kLayout = "RatingMenu.csb";

    PopupRatingMenuMediator();

    void onRegister() override;
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Shows the rows of `rows` (borrowed; entries that are not rows are skipped, null shows an empty board).
    void setRatingData(engine::Array* rows);
    // The board asked for: −1 overall, otherwise a level index.
    int getLevelFilter() const { return _levelFilter; }
    // The list (borrowed).
    engine::ui::ListView* getList() const { return _list; }
    // Whether the server's answer has arrived.
    bool hasData() const { return _hasData; }
    // A row of a level board tapped: asks the server for the run its player holds there ("1104"), which is
    // then watched; a bubble on the row says so when there is none. Rows of the overall board watch nothing.
    void watchRow(engine::Node* row, const std::string& objectId);

protected:
    // Shows the list and asks the server for the board ("1103" with the level filter).
    void onEntered() override;

private:
    // Drops the shown board and asks for the current filter's.
    void reload();
    void updateBoardLabel();
    void updateState();

    engine::Node* _loading = nullptr;
    engine::ui::ListView* _list = nullptr;
    engine::ui::Text* _stateLabel = nullptr;
    engine::ui::Text* _boardLabel = nullptr;
    engine::Node* _ownPanel = nullptr;
    int _levelFilter = -1;
    bool _hasData = false;
    bool _asked = false;
    // The row whose run was asked for last (borrowed while the list holds it), for the bubble.
    engine::Node* _watched = nullptr;
};
