#pragma once

#include <vector>

#include "game/core/Mediator.h"

namespace engine {
class Dictionary;
class Node;
}  // namespace engine

// The match result over the level screen ("WinMenu.csb"): who won, both scores as rings, the winner's finish
// time, both rating changes, and the gold and rings earned. Filled by "set_level_winner"; a tap on the
// background sends "go_to_main_menu". Create with new (autoreleased; the facade keeps it). Main thread only.
class PopupWinMenuMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "PopupWinMenuMediator"; }
    // Its layout.
    static constexpr const char* kLayout = "WinMenu.csb";
    // Content height of the winner's panel; extra height per point beyond the first of the loser.
    static constexpr float kWinnerHeight = 650.0f;
    static constexpr float kHeightPerPoint = 80.0f;

    PopupWinMenuMediator();
    ~PopupWinMenuMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Shows the result of the dictionary body of "set_level_winner" (borrowed).
    void setLevelWinner(engine::Dictionary* result);

private:
    void hidePanelParts(engine::Node* panel);
    // Shows `score` rings of the panel, centred on it.
    void showRings(engine::Node* panel, int score);
    // Puts the gold and rings row, and the tap hint, below both panels.
    void placeMoneyRow();

    engine::Node* _content = nullptr;
    engine::Node* _panelBack = nullptr;
    engine::Node* _panelPlayer = nullptr;
    engine::Node* _panelEnemy = nullptr;
    engine::Node* _panelMoney = nullptr;
    engine::Node* _namePlayer = nullptr;
    engine::Node* _nameEnemy = nullptr;
    engine::Node* _ratingPlayer = nullptr;
    engine::Node* _ratingEnemy = nullptr;
    engine::Node* _timePlayer = nullptr;
    engine::Node* _timeEnemy = nullptr;
};
