#pragma once

#include <vector>

#include "game/core/Mediator.h"
#include "game/screens/level/LevelMediator.h"

namespace engine {
class Dictionary;
class Node;
namespace ui {
class Widget;
}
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
    // Seconds from opening until a tap on the background leaves the card.
    static constexpr float kTapDelay = 0.8f;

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
    // What the card shows the match earned (rating change, gold, rings): 0 in training.
    const LevelMediator::Earned& getShownEarnings() const { return _shown; }

private:
    void hidePanelParts(engine::Node* panel);
    // Shows `score` rings of the panel, centred on it.
    void showRings(engine::Node* panel, int score);
    // Puts the gold and rings row, and the tap hint, below both panels.
    void placeMoneyRow();
    // The player's rating change and the gold and rings row, from the level screen's record of what the
    // match earned (the profile against its figures when the match closed), else from the rules.
    void showEarnings();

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
    engine::ui::Widget* _goldItem = nullptr;   // retained
    engine::ui::Widget* _ringsItem = nullptr;  // retained
    int _level = -1;
    int _winner = 0;
    bool _training = false;
    bool _tapReady = false;
    LevelMediator::Earned _ruleEarned;
    LevelMediator::Earned _shown;
};
