#pragma once

#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/core/Mediator.h"
#include "game/screens/widgets/SpriteButton.h"

class PanZoomLayer;
class SettingsProxy;
class UserDataProxy;
namespace engine {
class Node;
namespace ui {
class ListView;
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

// The screen between matches ("MainMenu.csb"): the top bar (gold, name, rating), the paged level list with a
// constellation per level lit by the rings won on it, and the bottom bar that opens the popups and starts a
// match. It never starts a match itself: a double tap on a star of the selected level, the play button or
// the home button send "go_to_match" and the pre-match screen takes over. Create with new (autoreleased; the
// facade keeps it). Main thread only.
class MainMenuMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "MainMenuMediator"; }
    // The layer tag of a level page; the layer's zoom; the reach of a star tap (squared units).
    static constexpr int kPageLayerTag = 5;
    static constexpr float kZoomScale = 2.0f;
    static constexpr float kStarReach = 1400.0f;
    // How far (points) a sideways drag across the pages must go to turn to the next or previous page.
    static constexpr float kPageDrag = 80.0f;
    // Page values written by updateLevelList besides the index of the current star.
    static constexpr int kLocked = -2;
    static constexpr int kComplete = -1;

    // The selected level; outlives the menu so that a rebuilt menu opens where the player left it (−1 until
    // the first menu chooses).
    static int _currentLevel;

    // The page value of a level: kLocked below the level's rating or without a constellation, kComplete when
    // the rings reach every star, else the index of the first star the rings do not reach yet.
    static int levelState(int level, int rating, int rings, bool hasConstellation);
    // The level a first menu selects: the highest one `rating` opens, never the last of `items` pages.
    static int firstSelection(int rating, int items);
    // The star of `container` ("star_0", "star_1", …) nearest to `point` within reach (on a tie the earlier
    // one), with its index in `index`; null (and `index` untouched) when none is in reach. Borrowed.
    static engine::Node* getNearestStar(engine::Node* container, const engine::Vec2& point, int& index);

    MainMenuMediator();
    explicit MainMenuMediator(const std::string& name);
    ~MainMenuMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // While locked every button and page tap is ignored (a popup animates).
    void setLockButtons(bool locked) { _buttonsLocked = locked; }
    bool areButtonsLocked() const { return _buttonsLocked; }
    // Clears the grey look of the settings, ratings and inventory buttons.
    void updateButtons();
    // The bottom button of that node name ("settingsButton", "ratingsButton", "inventoryButton"; the popup
    // table names each popup's); an empty handle for any other name.
    SpriteButton getButton(const std::string& name) const;
    // Selects level `level` (clamped to the pages): arrows, name, ratings box, page zoom, play button.
    void selectLevel(int level);
    // Puts every constellation page into its zoom layer, then updateLevelList().
    void initLevelList();
    // Writes every page's value and darkens what the rings have not reached yet.
    void updateLevelList();
    // The rings counter of the selected level ("7 / 50"); the argument is not used.
    void updateRingsCount(int unused);
    // Gold, name, rating, the home button's skin, then the pages and the selection.
    void updateUserData();
    // The play button's callback, and a login attempt every 15 s (first after 5 s) while not connected.
    void setConnected(bool connected);
    // Selects the current level again and re-localizes every label.
    void updateLabels();
    // Re-localizes the labels under `node`, depth first.
    void updateLabels(engine::Node* node);
    // The tap handler of a level page: zooms onto the nearest star, or at full zoom asks for the match.
    void onPageTap(engine::ui::Widget* item, PanZoomLayer* layer, const engine::Vec2& point);
    // A drag across the pages ended `distance` points to the right (negative: to the left): far enough, it
    // turns to the previous or the next page (as the arrows do, and not while the buttons are locked);
    // otherwise the list settles back on the selected page.
    void onPagesDragged(float distance);

    // Adds a child to / removes a child (with clean-up) from the content node.
    void addContentNode(engine::Node* node);
    void removeNode(engine::Node* node);
    void removeNodeByTag(int tag);
    void removeNodeByName(const std::string& name);

    // Layout parts (borrowed; null when the layout lacks them).
    engine::ui::ListView* getLevelList() const { return _levelList; }
    SpriteButton getPlayButton() const { return _playButton; }
    SpriteButton getHomeButton() const { return _homeButton; }
    SpriteButton getLeftArrow() const { return _arrowLeft; }
    SpriteButton getRightArrow() const { return _arrowRight; }
    SpriteButton getTopButton() const { return _topButton; }
    SpriteButton getReplayButton() const { return _replayButton; }
    // The replay button: the current level's last match is watched again, or a bubble says there is none.
    void watchLastMatch();
    engine::ui::Text* getGoldLabel() const { return _goldLabel; }
    engine::ui::Text* getNameLabel() const { return _nameLabel; }
    engine::ui::Text* getRatingLabel() const { return _ratingLabel; }
    engine::ui::Text* getLevelNameLabel() const { return _levelNameLabel; }
    engine::Node* getRingsBox() const { return _rings; }
    engine::Node* getRatingsBox() const { return _ratings; }
    // The line that says which rating a locked level needs (shown where play stands on an open level).
    engine::ui::Text* getLockedLabel() const { return _lockedLabel; }
    // The page value of item `index` (kLocked for a missing one).
    int getPageValue(int index) const;
    // The zoom layer of page `index`, or null (placeholder page). Borrowed.
    PanZoomLayer* getPageLayer(int index) const;
    int getPageCount() const;

private:
    // Installs a button's ended-phase callback, ignored while the buttons are locked.
    void onTap(const SpriteButton& button, std::function<void()> action);
    // "go_to_match" for the selected level when logged in, else the need-connection bubble.
    void askForMatch();
    void showNeedConnection();
    // The bubble that says which rating the selected level needs, on `anchor`.
    void showLocked(engine::Node* anchor);
    // A match may be asked for only on a level the profile has opened.
    bool isLevelOpen(int level) const;
    void sendGoToMatch();
    void dropStoredOpponent();

    UserDataProxy* _profile = nullptr;
    SettingsProxy* _settings = nullptr;
    engine::Node* _content = nullptr;
    engine::Node* _panelBack = nullptr;
    engine::Node* _centralPanel = nullptr;
    SpriteButton _playButton;
    SpriteButton _settingsButton;
    SpriteButton _ratingsButton;
    SpriteButton _inventoryButton;
    SpriteButton _homeButton;
    SpriteButton _topButton;
    SpriteButton _replayButton;
    SpriteButton _arrowLeft;
    SpriteButton _arrowRight;
    engine::ui::Text* _goldLabel = nullptr;
    engine::ui::Text* _nameLabel = nullptr;
    engine::ui::Text* _ratingLabel = nullptr;
    engine::ui::Text* _levelNameLabel = nullptr;
    engine::ui::ListView* _levelList = nullptr;
    engine::Node* _rings = nullptr;
    engine::Node* _ratings = nullptr;
    engine::ui::Text* _lockedLabel = nullptr;
    bool _buttonsLocked = false;
    int _shownRating = 0;
};
