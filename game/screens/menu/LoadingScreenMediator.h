#pragma once

#include <functional>
#include <string>
#include <vector>

#include "game/core/Mediator.h"
#include "game/screens/widgets/SpriteButton.h"

class UserDataProxy;
namespace engine {
class Node;
namespace ui {
class ActionTimeline;
class Text;
}  // namespace ui
}  // namespace engine

// The pre-match screen ("LoadingScreen.csb"), which is also the curtain of every screen change: its two
// panels close ("in") before a screen is rebuilt and open ("out") on the next one. Between the main menu and
// a match it sells the three boosts for gold (reserved while choosing, paid only when the match opens), lets
// the player choose a training run against the level's local run, and searches for an opponent. It lives as
// long as the main scene, above every other screen. Create with new (autoreleased; the facade keeps it).
// Main thread only.
class LoadingScreenMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "LoadingScreenMediator"; }
    // The local z-order of the screen in the main scene: above everything else.
    static constexpr int kZOrder = 100;

    LoadingScreenMediator();
    ~LoadingScreenMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Takes a boost (true: priced by its button's own "goldLabel"; refused with a bubble, the screen staying,
    // when the gold does not cover it and the boosts already taken) or resets it (false; the reservation is
    // the caller's to clear).
    void setMagnetEnabled(bool enabled);
    void setFunnelEnabled(bool enabled);
    void setCatapultEnabled(bool enabled);
    // Called after every boost change and when the screen opens: greys the boosts not taken that the gold
    // left does not cover.
    void updatePrices();
    // Re-localizes every label of the screen.
    void updateLabels();

    // Adds a child to / removes a child (with clean-up) from the content node.
    void addContentNode(engine::Node* node);
    void removeNode(engine::Node* node);
    void removeNodeByTag(int tag);
    void removeNodeByName(const std::string& name);

    // State, for the screens that look at it and for tests.
    bool isOnline() const { return _online; }
    bool isSearching() const { return _searching; }
    bool isMagnetEnabled() const { return _magnet; }
    bool isFunnelEnabled() const { return _funnel; }
    bool isCatapultEnabled() const { return _catapult; }
    int getLevel() const { return _level; }
    int getReservedGold() const { return _reserved; }
    // The last animation played ("in", "out", "search"; "" before the first).
    const std::string& getAnimation() const { return _animation; }
    // True while that animation plays.
    bool isAnimating() const;
    // Layout parts (borrowed; null or empty when the layout lacks them).
    SpriteButton getPlayButton() const { return _playButton; }
    SpriteButton getCancelButton() const { return _cancelButton; }
    SpriteButton getLocalCheckBox() const { return _localButton; }
    SpriteButton getMagnetButton() const { return _magnetButton; }
    SpriteButton getFunnelButton() const { return _funnelButton; }
    SpriteButton getCatapultButton() const { return _catapultButton; }
    engine::ui::Text* getGoldLabel() const { return _goldLabel; }
    engine::Node* getBoostPanel() const { return _panelBuy; }
    engine::Node* getRunPanel() const { return _panelRun; }
    engine::Node* getSearchLabel() const { return _searchLabel; }

private:
    // One boost's set-operation on its button and flag.
    void setBoost(const SpriteButton& button, bool& flag, bool enabled);
    // Plays a named animation of the layout once, calling `lastFrame` (may be empty) at its end.
    void play(const std::string& name, std::function<void()> lastFrame);
    // "play_sound" with `sound` after 0.2 s.
    void soundLater(const char* sound);
    void openForMatch(int level);
    void onPlay();
    void openMatch(Notification* notification);
    // Hides the gold, the boosts, the check box, play, cancel and the search label.
    void hideChoosing();
    void leaveForMainMenu();
    void showMainMenu();
    void startGameTutorial();
    void showGold();
    void sendEvent(const char* name);
    void onTap(const SpriteButton& button, std::function<void()> action);

    UserDataProxy* _profile = nullptr;
    engine::Node* _content = nullptr;
    engine::Node* _panelUp = nullptr;
    engine::Node* _panelDown = nullptr;
    engine::Node* _panelRun = nullptr;
    engine::Node* _panelBuy = nullptr;
    engine::Node* _searchLabel = nullptr;
    engine::ui::Text* _goldLabel = nullptr;
    engine::Node* _goldIcon = nullptr;
    SpriteButton _playButton;
    SpriteButton _cancelButton;
    SpriteButton _magnetButton;
    SpriteButton _catapultButton;
    SpriteButton _funnelButton;
    SpriteButton _localButton;
    bool _online = false;
    bool _searching = false;
    bool _magnet = false;
    bool _funnel = false;
    bool _catapult = false;
    int _level = 0;
    int _reserved = 0;
    std::string _animation;
    engine::ui::ActionTimeline* _timeline = nullptr;  // retained: the animation playing or last played
};
