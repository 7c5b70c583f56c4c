/*
 * Runs the main menu: a sideways list of level pages, the bottom bar that toggles popups, and the
 * ways into a match or a replay. onRegister loads the layout, wraps the constellation pages in
 * pan-and-zoom layers and picks a starting page. After that, updateUserData is the main refresh:
 * it stores the shown rating, lets updateLevelList write a state value onto the pages, then calls
 * selectLevel, which reads both. Arrows, drags and label updates also end in selectLevel, so it
 * decides what the central panel shows. Matches and replays are not started here but requested
 * through facade notifications that carry the level.
 */
#include "game/screens/menu/MainMenuMediator.h"

#include <algorithm>

#include "engine/action/Actions.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ImageView.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/PanZoomLayer.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/OnlineNotes.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/menu/MenuNodes.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"

using menu_nodes::child;
using menu_nodes::find;
using menu_nodes::show;

// Static, so the chosen page outlives the mediator and the menu reopens where the player left it.
// -1 means no page has been chosen yet, and onRegister then picks one.
int MainMenuMediator::_currentLevel = -1;

namespace {

constexpr const char* kLayout = "MainMenu.csb";
constexpr const char* kDarkStar = "img/star_dark.png";
// Popup ids of the bottom bar.
// Seconds of the page moves; the reconnect loop's waits.
constexpr float kBackToCentre = 0.2f;
constexpr float kZoomTime = 0.5f;
constexpr float kZoomDelay = 1.0f;
constexpr float kSettleTime = 0.3f;
constexpr float kFirstRetry = 5.0f;
constexpr float kRetryGap = 10.0f;
constexpr int kRetryTag = 0x4c4f47;  // the reconnect loop's action tag

// Stars and sticks are numbered from 0 without gaps. The loops over them have no count and stop at
// the first number that is missing, so a gap in the layout would hide the rest.
engine::Node* star(engine::Node* zodiac, int k) {
    return child(zodiac, "star_" + std::to_string(k));
}

engine::Node* stick(engine::Node* zodiac, int k) {
    return child(zodiac, "stick_" + std::to_string(k));
}

void setText(engine::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<engine::ui::Text*>(node)) label->setString(text);
}

// Handles both kinds of picture node a layout may use. A null node or another type fails both
// casts and is left as it is.
void setFrame(engine::Node* node, const std::string& frame) {
    if (auto* sprite = dynamic_cast<engine::Sprite*>(node)) {
        sprite->setSpriteFrame(frame);
    } else if (auto* image = dynamic_cast<engine::ui::ImageView*>(node)) {
        image->loadTexture(frame);
    }
}

engine::Dictionary* levelBody(int level) {
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(level), "level");
    return body;
}

// A popup counts as open while its mediator is registered; the bottom bar uses this to decide
// between opening and closing.
bool registered(const char* mediator) {
    return Facade::getInstance()->retrieveMediator(mediator) != nullptr;
}

}  // namespace

// For an open level the result is the index of the first ring threshold not yet reached, which is
// also the number of the current star. With a row of 3, 6, 10 and 4 rings, 4 < 3 fails and 4 < 6
// holds, so the state is 1; with 10 rings nothing is left and the level is complete. A level
// outside the rating table is locked.
int MainMenuMediator::levelState(int level, int rating, int rings, bool hasConstellation) {
    const std::vector<int>& ratings = UserDataProxy::ratingTable();
    if (!hasConstellation || level < 0 || level >= static_cast<int>(ratings.size())) return kLocked;
    if (rating < ratings[static_cast<size_t>(level)]) return kLocked;
    const std::vector<int>& row = UserDataProxy::ringRow(level);
    for (size_t k = 0; k < row.size(); ++k)
        if (rings < row[k]) return static_cast<int>(k);
    return kComplete;
}

// Walks up while the rating covers the next entry, and never picks the last page unless it is page
// 0. With entries 0, 100, 200, 300 and a rating of 250, four pages give level 2, but three pages
// give 1 because i must stay below 2. It relies on the table rising, since the walk ends at the
// first entry that is too high.
int MainMenuMediator::firstSelection(int rating, int items) {
    const std::vector<int>& ratings = UserDataProxy::ratingTable();
    int level = 0;
    for (int i = 1; i < static_cast<int>(ratings.size()) && ratings[static_cast<size_t>(i)] <= rating &&
                    i < items - 1;
         ++i)
        level = i;
    return level;
}

// Distances are compared squared, so kStarReach is a squared distance as well. On a tie the lower
// star number wins. When no star is in reach the result is null and index keeps the caller's
// value.
engine::Node* MainMenuMediator::getNearestStar(engine::Node* container, const engine::Vec2& point, int& index) {
    engine::Node* nearest = nullptr;
    float best = kStarReach;
    for (int i = 0;; ++i) {
        engine::Node* candidate = star(container, i);
        if (!candidate) break;
        const engine::Vec2 d = candidate->getPosition() - point;
        const float distance = d.x * d.x + d.y * d.y;
        if (distance < best) {
            best = distance;
            nearest = candidate;
            index = i;
        }
    }
    return nearest;
}

MainMenuMediator::MainMenuMediator() : Mediator(NAME()) {}

MainMenuMediator::MainMenuMediator(const std::string& name) : Mediator(name) {}

MainMenuMediator::~MainMenuMediator() {
    if (_content) _content->release();
}

void MainMenuMediator::onTap(const SpriteButton& button, std::function<void()> action) {
    if (!button) return;
    button.addTouchEventListener(
        [this, action = std::move(action)](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended && !_buttonsLocked) action();
        },
        true, false);
}

void MainMenuMediator::onRegister() {
    Facade* f = Facade::getInstance();
    _content = engine::ui::LayoutLoader::createNode(kLayout);
    if (!_content) _content = engine::Node::create();
    _content->retain();
    _profile = dynamic_cast<UserDataProxy*>(f->retrieveProxy(UserDataProxy::NAME()));
    _settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME()));

    // The pointers below are borrowed from the tree under _content, which the retain above keeps
    // alive until onRemove.
    _panelBack = find(_content, "panelBack");
    engine::Node* bottom = child(_panelBack, "bottomPanel");
    _settingsButton = SpriteButton(child(bottom, "settingsButton"));
    _ratingsButton = SpriteButton(child(bottom, "ratingsButton"));
    _inventoryButton = SpriteButton(child(bottom, "inventoryButton"));
    _homeButton = SpriteButton(child(bottom, "homeButton"));
    onTap(_settingsButton, [] {
        Facade* f = Facade::getInstance();
        if (registered("PopupSettingsMenuMediator"))
            f->sendNotification(ScreenNotes::kCloseAllPopupMenu);
        else
            f->sendNotification(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kSettingsPopup));
    });
    onTap(_ratingsButton, [] {
        Facade* f = Facade::getInstance();
        if (registered("PopupRatingMenuMediator")) {
            f->sendNotification(ScreenNotes::kCloseAllPopupMenu);
        } else {
            // The popup is opened first so that its mediator can be there to receive the rating
            // request. The bar sends -1 as the level, where the top button further down sends the
            // current one.
            f->sendNotification(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kRatingPopup));
            f->sendNotification(ScreenNotes::kUpdateRatingData, engine::Integer::create(-1));
        }
    });
    onTap(_inventoryButton, [] {
        Facade* f = Facade::getInstance();
        if (registered("PopupInventoryMenuMediator"))
            f->sendNotification(ScreenNotes::kCloseAllPopupMenu);
        else
            f->sendNotification(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kInventoryPopup));
    });
    onTap(_homeButton, [this] {
        Facade::getInstance()->sendNotification(ScreenNotes::kCloseAllPopupMenu);
        askForMatch();
    });

    _centralPanel = child(_panelBack, "centralPanel");
    _levelNameLabel = dynamic_cast<engine::ui::Text*>(child(_centralPanel, "levelNameLabel"));
    _arrowLeft = SpriteButton(child(_centralPanel, "arrowLeft"));
    _arrowRight = SpriteButton(child(_centralPanel, "arrowRight"));
    onTap(_arrowLeft, [this] {
        // The stored opponent is dropped only when the page will really change. On page 0 the call
        // still asks for -1, which selectLevel clamps back to 0.
        if (_currentLevel > 0) dropStoredOpponent();
        selectLevel(_currentLevel - 1);
    });
    onTap(_arrowRight, [this] {
        if (_currentLevel < getPageCount() - 1) dropStoredOpponent();
        selectLevel(_currentLevel + 1);
    });
    _levelList = dynamic_cast<engine::ui::ListView*>(child(_centralPanel, "levelList"));
    if (_levelList) {
        _levelList->setScrollBarEnabled(false);
        // The pages follow a sideways drag; let go, the list settles on the next page, the previous one or
        // the same. Touches go on to the pages, whose taps zoom.
        _levelList->setTouchEnabled(true);
        _levelList->setSwallowTouches(false);
        // This listener does not go through onTap, so onPagesDragged has to check the button lock
        // itself. A cancelled touch is handled too; otherwise the list could be left between two
        // pages.
        _levelList->addTouchEventListener([this](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended || type == engine::ui::TouchEventType::Cancelled)
                onPagesDragged(_levelList->getTouchEndPosition().x - _levelList->getTouchBeganPosition().x);
        });
    }
    _playButton = SpriteButton(child(_centralPanel, "serverButton"));
    // Must come after _playButton is assigned, because it installs the button's tap action. When
    // the player is not logged in it also starts the reconnect loop.
    setConnected(AppServiceWrapper::getInstance()->isLoggedIn());
    _topButton = SpriteButton(child(_centralPanel, "topButton"));
    _replayButton = SpriteButton(child(_centralPanel, "replayButton"));
    onTap(_topButton, [] {
        Facade* f = Facade::getInstance();
        f->sendNotification(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kRatingPopup));
        f->sendNotification(ScreenNotes::kUpdateRatingData, engine::Integer::create(_currentLevel));
    });
    onTap(_replayButton, [this] { watchLastMatch(); });

    engine::Node* top = child(_panelBack, "topPanel");
    _goldLabel = dynamic_cast<engine::ui::Text*>(child(top, "goldLabel"));
    _nameLabel = dynamic_cast<engine::ui::Text*>(child(top, "nameLabel"));
    _ratingLabel = dynamic_cast<engine::ui::Text*>(child(top, "lvlLabel"));
    _rings = child(_centralPanel, "rings");
    _ratings = child(_centralPanel, "ratings");
    _lockedLabel = dynamic_cast<engine::ui::Text*>(child(_centralPanel, "lockedLabel"));
    // Unlike the settings button, the name only opens the settings popup; a second tap does not
    // close it.
    onTap(SpriteButton(_nameLabel), [] {
        if (!registered("PopupSettingsMenuMediator"))
            Facade::getInstance()->sendNotification(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kSettingsPopup));
    });

    // Has to run before a page is chosen: getPageLayer finds nothing until the layers exist, and
    // the search below would then walk down to page 0.
    initLevelList();
    if (_currentLevel == -1) {
        const int rating = _profile && _profile->getUserData() ? _profile->getUserData()->getRating() : 0;
        _currentLevel = firstSelection(rating, getPageCount());
        // A level still to come is no place to start: the highest playable one below it.
        while (_currentLevel > 0 && !getPageLayer(_currentLevel)) --_currentLevel;
    }
    _buttonsLocked = false;
    Utils::doLayout(_content);
    if (_levelList && _currentLevel >= 0 && _currentLevel < getPageCount()) {
        // The list is laid out before the jump so that the jump works with final page positions.
        // Jumping, rather than scrolling, puts the menu on its page at once; updateUserData then
        // selects the same page.
        _levelList->forceDoLayout();
        _levelList->jumpToItem(static_cast<size_t>(_currentLevel), engine::Vec2{0.5f, 0.5f},
                               engine::Vec2{0.5f, 0.5f});
    }
    updateUserData();
    f->sendNotification(ScreenNotes::kStopMusicAll);
    f->sendNotification(ScreenNotes::kPlayBackground, engine::String::create("melody_1"));
}

// Removing with clean-up also stops the actions in the tree, such as the delayed zoom and the
// reconnect loop, whose callbacks hold this mediator. The pointer is cleared so that the
// destructor does not release it a second time.
void MainMenuMediator::onRemove() {
    if (_content) {
        _content->removeFromParentAndCleanup(true);
        _content->release();
        _content = nullptr;
    }
}

std::vector<const char*> MainMenuMediator::listNotificationInterests() {
    return {OnlineNotes::kUpdatedUserData,        OnlineNotes::kUserConnect,         OnlineNotes::kUserDisconnect, ScreenNotes::kLockMainMenuButtons,
            ScreenNotes::kUnlockMainMenuButtons, ScreenNotes::kCloseAllPopupMenu, ScreenNotes::kUpdateName};
}

void MainMenuMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    if (name == OnlineNotes::kUpdatedUserData) {
        updateUserData();
    } else if (name == OnlineNotes::kUserConnect) {
        setConnected(true);
    } else if (name == OnlineNotes::kUserDisconnect) {
        setConnected(false);
    } else if (name == ScreenNotes::kLockMainMenuButtons) {
        setLockButtons(true);
    } else if (name == ScreenNotes::kUnlockMainMenuButtons) {
        setLockButtons(false);
    } else if (name == ScreenNotes::kCloseAllPopupMenu) {
        updateButtons();
    } else if (name == ScreenNotes::kUpdateName) {
        if (auto* text = dynamic_cast<engine::String*>(n->getBody()); text && _nameLabel)
            _nameLabel->setString(text->getString());
    }
}

// Runs when the popups are closed and takes the grey off the three popup buttons.
void MainMenuMediator::updateButtons() {
    for (const SpriteButton* button : {&_settingsButton, &_ratingsButton, &_inventoryButton})
        if (*button) button->setGray(false);
}

// Searches only the three popup buttons; for another name, the home button's included, the result
// is an empty SpriteButton.
SpriteButton MainMenuMediator::getButton(const std::string& name) const {
    for (const SpriteButton* button : {&_settingsButton, &_ratingsButton, &_inventoryButton})
        if (*button && button->getNode()->getName() == name) return *button;
    return SpriteButton();
}

int MainMenuMediator::getPageCount() const {
    return _levelList ? static_cast<int>(_levelList->getItems().size()) : 0;
}

// Reads the state that updateLevelList stored on the page, so it is as fresh as the last call of
// that method. A bad index or a page without a value reads as locked.
int MainMenuMediator::getPageValue(int index) const {
    if (!_levelList || index < 0 || index >= getPageCount()) return kLocked;
    auto* value = dynamic_cast<engine::Integer*>(_levelList->getItem(static_cast<size_t>(index))->getUserObject());
    return value ? value->getValue() : kLocked;
}

// Null means a bad index or a page without a constellation. Callers use that as the test for a
// level that cannot be played yet.
PanZoomLayer* MainMenuMediator::getPageLayer(int index) const {
    if (!_levelList || index < 0 || index >= getPageCount()) return nullptr;
    return dynamic_cast<PanZoomLayer*>(_levelList->getItem(static_cast<size_t>(index))->getChildByTag(kPageLayerTag));
}

void MainMenuMediator::initLevelList() {
    if (!_levelList) return;
    for (engine::ui::Widget* item : _levelList->getItems()) {
        engine::Node* zodiac = child(item, "zodiac");
        if (!zodiac) continue;
        engine::ui::LayoutHelper::doLayout(zodiac);
        const engine::Size size = item->getContentSize();
        PanZoomLayer* layer = PanZoomLayer::create();
        layer->setContentSize(size);
        layer->SetMaxScale(kZoomScale);
        layer->setTouchEnabled(true);
        layer->setTag(kPageLayerTag);
        layer->SetPanBoundsRect(engine::Rect{-size.width, -size.height, size.width, size.height});
        // The zodiac moves from the page into the layer. The extra reference keeps it alive
        // between the two parents, and removing it without clean-up leaves its actions and
        // callbacks in place. Once addChild has taken its own reference, the extra one is given
        // back.
        zodiac->retain();
        zodiac->removeFromParentAndCleanup(false);
        layer->addChild(zodiac);
        zodiac->release();
        item->addChild(layer);
        // Lets the touch reach the list as well, so that a drag begun on a page can still turn
        // pages.
        item->setSwallowTouches(false);
        layer->setTapCallback([this, item, layer](const engine::Vec2& point) { onPageTap(item, layer, point); });
    }
    updateLevelList();
}

void MainMenuMediator::updateLevelList() {
    if (!_levelList) return;
    const int rating = _profile && _profile->getUserData() ? _profile->getUserData()->getRating() : 0;
    const std::vector<int>& ratings = UserDataProxy::ratingTable();
    const std::vector<engine::ui::Widget*>& items = _levelList->getItems();
    for (size_t i = 0; i < items.size(); ++i) {
        engine::ui::Widget* item = items[i];
        auto* layer = dynamic_cast<PanZoomLayer*>(item->getChildByTag(kPageLayerTag));
        const int level = static_cast<int>(i);
        int value = kLocked;
        engine::Node* zodiac = layer ? child(layer, "zodiac") : nullptr;
        if (zodiac) {
            // The ring count is asked for only when the level is inside the rating table and the
            // rating covers it; otherwise 0 is passed and levelState returns locked anyway.
            const bool locked = i >= ratings.size() || rating < ratings[i];
            const int rings = locked || !_profile ? 0 : _profile->getRings(level);
            value = levelState(level, rating, rings, true);
            if (value == kComplete) {
                layer->SetMaxScale(kZoomScale);
                // The container found above and this child share the name "zodiac". The inner one
                // is shown only for a finished level, in place of the separate stars and sticks.
                show(child(zodiac, "zodiac"), true);
                for (int k = 0; star(zodiac, k); ++k) {
                    show(star(zodiac, k), false);
                    show(stick(zodiac, k), false);
                }
            } else {
                // Locked: every star dark and every line hidden; in progress: the stars after the current.
                const int firstDark = value == kLocked ? 0 : value + 1;
                if (value == kLocked) layer->SetMaxScale(kZoomScale);
                show(child(zodiac, "zodiac"), false);
                for (int k = firstDark; star(zodiac, k); ++k) {
                    setFrame(child(star(zodiac, k), "star"), kDarkStar);
                    show(child(stick(zodiac, k), "stick"), false);
                }
            }
        }
        // Kept on the page itself, where getPageValue and onPageTap read it. Pages without a layer
        // are stored as locked.
        item->setUserObject(engine::Integer::create(value));
    }
}

// Accepts a level out of range and clamps it. Besides moving the list, it resets the page being
// left, schedules the zoom on the new one and decides which parts of the central panel are
// visible. It is also called for the page already selected, to refresh it.
void MainMenuMediator::selectLevel(int level) {
    const int previous = _currentLevel;
    level = std::max(level, 0);
    _currentLevel = level;
    if (_arrowLeft) _arrowLeft.setEnabled(level > 0);
    const int last = getPageCount() - 1;
    if (_arrowRight) _arrowRight.setEnabled(level < last);
    // With no pages last is -1: the inner min gives -1 and the outer max brings it back to 0, so
    // _currentLevel never ends up negative. With seven pages a request for 9 becomes 6.
    level = std::max(0, std::min(level, last));
    _currentLevel = level;

    if (_levelNameLabel)
        _levelNameLabel->setString(TextUtil::getInstance()->makeText("ZRK", "level", std::to_string(level).c_str()));
    const std::vector<int>& ratings = UserDataProxy::ratingTable();
    // Pages past the end of the rating table show its last entry, so the table must not be empty.
    const int entry = level < static_cast<int>(ratings.size()) ? ratings[static_cast<size_t>(level)] : ratings.back();
    setText(child(child(_ratings, "ratingsBack"), "count"), std::to_string(entry) + "+");
    if (!_levelList || last < 0) return;
    _levelList->scrollToItem(static_cast<size_t>(level), engine::Vec2{0.5f, 0.5f}, engine::Vec2{0.5f, 0.5f});

    // The page being left glides back to its centre at scale 1. Its pending actions are stopped
    // first, or a delayed zoom could still fire on a page no longer selected.
    if (previous != level && previous >= 0 && previous <= last) {
        engine::Node* item = _levelList->getItem(static_cast<size_t>(previous));
        if (PanZoomLayer* layer = getPageLayer(previous)) {
            item->stopAllActions();
            layer->stopAllActions();
            layer->UnHolding();
            const engine::Size size = layer->getContentSize();
            layer->GoToAndScale<engine::EaseInOut>(engine::Vec2{size.width * 0.5f, size.height * 0.5f}, 1.0f,
                                                   kBackToCentre, nullptr);
        }
    }
    engine::ui::Widget* item = _levelList->getItem(static_cast<size_t>(level));
    PanZoomLayer* layer = getPageLayer(level);
    if (layer) {
        // The delayed zoom waits on the item while the layer may be moving by itself, so both are
        // stopped. Without this, selecting the same page twice would leave two zooms pending.
        item->stopAllActions();
        layer->stopAllActions();
        layer->UnHolding();
        layer->setScale(1.0f);
    }
    const int value = getPageValue(level);
    // Only a level in progress zooms by itself: after one second at full view it moves to the
    // current star within half a second. The target is worked out now, not when the delay ends.
    if (value >= 0 && layer) {
        updateRingsCount(0);
        engine::Node* current = star(child(layer, "zodiac"), value);
        const engine::Vec2 target = current ? current->getPosition() : engine::Vec2{};
        item->runAction(engine::Sequence::create(engine::DelayTime::create(kZoomDelay),
                                                 engine::CallFunc::create([this, layer, target] {
                                                     updateRingsCount(0);
                                                     layer->GoToAndScale<engine::EaseInOut>(target, kZoomScale,
                                                                                            kZoomTime, nullptr);
                                                 })));
    }
    // A page without a constellation is a level still to come: nothing to play or count there.
    const bool placeholder = layer == nullptr;
    // Uses the rating last shown at the top, so updateUserData must store it before calling here.
    // A locked page shows the rating needed, an open one its ring count; a finished level shows
    // neither but keeps the play button.
    const bool locked = _shownRating < entry;
    show(_playButton.getNode(), !locked && !placeholder);
    show(_rings, !locked && !placeholder && value != kComplete);
    show(_ratings, locked && !placeholder && value != kComplete);
    if (_lockedLabel) {
        _lockedLabel->setVisible(locked && !placeholder);
        _lockedLabel->setString(TextUtil::getInstance()->makeText("ZRK,menu,level_locked", entry));
    }
}

// The distance is the end position minus the start, so a drag to the left is negative and leads to
// the next page. A drag shorter than kPageDrag either way gives step 0.
void MainMenuMediator::onPagesDragged(float distance) {
    if (!_levelList || getPageCount() == 0) return;
    const int step = distance <= -kPageDrag ? 1 : distance >= kPageDrag ? -1 : 0;
    const int next = _currentLevel + step;
    if (step != 0 && !_buttonsLocked && next >= 0 && next < getPageCount()) {
        dropStoredOpponent();
        selectLevel(next);
        return;
    }
    // Back onto the page the drag started from.
    _levelList->scrollToItem(static_cast<size_t>(std::max(_currentLevel, 0)), engine::Vec2{0.5f, 0.5f},
                             engine::Vec2{0.5f, 0.5f}, kSettleTime);
}

// The argument is ignored; the count is always that of the current level. It shows the rings held
// against the last threshold of the row, so 4 rings in a row of 3, 6, 10 read "4 / 10".
void MainMenuMediator::updateRingsCount(int) {
    if (!_profile || !_rings) return;
    const int level = std::max(_currentLevel, 0);
    setText(child(child(_rings, "ringsBack"), "count"),
            std::to_string(_profile->getRings(level)) + " / " + std::to_string(UserDataProxy::ringRow(level).back()));
}

// The first tap near a star zooms to it and a second one asks for a match; a tap away from the
// stars zooms back out. Locked and finished pages do not react.
void MainMenuMediator::onPageTap(engine::ui::Widget* item, PanZoomLayer* layer, const engine::Vec2& point) {
    const int value = dynamic_cast<engine::Integer*>(item->getUserObject())
                          ? static_cast<engine::Integer*>(item->getUserObject())->getValue()
                          : kLocked;
    if (value == kLocked || value == kComplete) return;
    item->stopAllActions();
    layer->stopAllActions();
    layer->UnHolding();
    int index = 0;
    engine::Node* zodiac = child(layer, "zodiac");
    if (engine::Node* nearest = getNearestStar(zodiac, point, index)) {
        // The exact comparison means that a tap during the zoom only starts the zoom again. The
        // same happens at full zoom while the buttons are locked.
        if (layer->getScale() == kZoomScale && !_buttonsLocked) {
            askForMatch();
            return;
        }
        updateRingsCount(0);
        layer->GoToAndScale<engine::EaseInOut>(nearest->getPosition(), kZoomScale, kZoomTime, nullptr);
        return;
    }
    const engine::Size size = layer->getContentSize();
    layer->GoToAndScale<engine::EaseInOut>(engine::Vec2{size.width * 0.5f, size.height * 0.5f}, 1.0f, kZoomTime,
                                           nullptr);
    updateRingsCount(0);
}

// The order matters: the shown rating and the page values must be up to date before selectLevel
// reads them. Without user data the labels and the shown rating stay as they were.
void MainMenuMediator::updateUserData() {
    UserData* user = _profile ? _profile->getUserData() : nullptr;
    if (user) {
        if (_goldLabel) _goldLabel->setString(std::to_string(user->getMoney()));
        if (_nameLabel) _nameLabel->setString(user->getName());
        _shownRating = user->getRating();
        if (_ratingLabel) _ratingLabel->setString(std::to_string(_shownRating));
        setFrame(_homeButton.getNode(), "img/skin_" + std::to_string(_profile->getCurrentSkin()) + ".png");
    }
    updateLevelList();
    selectLevel(_currentLevel);
}

// The play button stays active in both states, and its action does not check the login, unlike
// askForMatch. Going online does not stop the loop at once; the loop ends itself on its next
// check.
void MainMenuMediator::setConnected(bool connected) {
    if (_playButton) {
        _playButton.setGray(false);
        onTap(_playButton, [this] { sendGoToMatch(); });
    }
    if (connected || !_content) return;
    // A repeated disconnect replaces the running loop, so that two of them never send login
    // requests side by side.
    _content->stopActionByTag(kRetryTag);
    auto* retry = engine::CallFunc::create([this] {
        AppServiceWrapper* connection = AppServiceWrapper::getInstance();
        if (connection->isLoggedIn()) {
            _content->stopAllActions();
        } else if (!connection->isOnLogin()) {
            Facade::getInstance()->sendNotification(OnlineNotes::kLoginUser);
        }
    });
    // The check comes between the two waits, so it runs 5 seconds after the loop starts and then
    // every 15: at 5, 20, 35 and so on.
    auto* loop = engine::RepeatForever::create(engine::Sequence::create(
        engine::DelayTime::create(kFirstRetry), retry, engine::DelayTime::create(kRetryGap)));
    loop->setTag(kRetryTag);
    _content->runAction(loop);
}

void MainMenuMediator::updateLabels() {
    selectLevel(_currentLevel);
    updateLabels(_content);
}

// Walks the whole tree depth first and localizes the texts below the node; the node itself is not
// touched.
void MainMenuMediator::updateLabels(engine::Node* node) {
    if (!node) return;
    for (engine::Node* item : node->getChildren()) {
        if (auto* label = dynamic_cast<engine::ui::Text*>(item)) TextUtil::getInstance()->makeText(label);
        updateLabels(item);
    }
}

// The way in from the home button and from a tap on a zoomed star. It explains a refusal with a
// bubble, for a locked level first and then for a missing connection; a page without a
// constellation is ignored silently.
void MainMenuMediator::askForMatch() {
    if (!getPageLayer(_currentLevel)) return;
    if (!isLevelOpen(_currentLevel)) {
        showLocked(_homeButton.getNode());
        return;
    }
    if (AppServiceWrapper::getInstance()->isLoggedIn())
        sendGoToMatch();
    else
        showNeedConnection();
}

void MainMenuMediator::sendGoToMatch() {
    // Checked again because the play button calls this directly, without askForMatch.
    if (!getPageLayer(_currentLevel) || !isLevelOpen(_currentLevel)) return;
    Facade::getInstance()->sendNotification(ScreenNotes::kGoToMatch, levelBody(_currentLevel));
}

void MainMenuMediator::showNeedConnection() {
    if (!_playButton) return;
    BubbleWidget::create(_playButton.getNode(), TextUtil::getInstance()->makeText("ZRK,err,need_conn"),
                         engine::Vec2{0.0f, 0.0f});
}

bool MainMenuMediator::isLevelOpen(int level) const {
    return _profile && _profile->isLevelOpen(level);
}

void MainMenuMediator::showLocked(engine::Node* anchor) {
    if (!anchor) return;
    const std::vector<int>& ratings = UserDataProxy::ratingTable();
    // The current page may lie beyond the rating table, so the index is clamped into it. The table
    // must hold at least one entry for the clamp to be valid.
    const int level = std::clamp(_currentLevel, 0, static_cast<int>(ratings.size()) - 1);
    BubbleWidget::create(anchor,
                         TextUtil::getInstance()->makeText("ZRK,menu,level_locked", ratings[static_cast<size_t>(level)]),
                         engine::Vec2{0.0f, 0.0f});
}

void MainMenuMediator::watchLastMatch() {
    auto* levels = dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    if (levels && levels->loadLastMatch(_currentLevel)) {
        // Next frame: the replay takes the menu's place, which must not go while its button's touch is
        // being handled.
        const int level = _currentLevel;
        // The level is captured by value and the mediator is not captured, since the menu may be
        // gone by the time this runs.
        engine::Director::getInstance()->getScheduler()->performFunctionInMainThread([level] {
            Facade::getInstance()->sendNotification(OnlineNotes::kRunReplayScene, levelBody(level));
        });
        return;
    }
    if (_replayButton)
        BubbleWidget::create(_replayButton.getNode(), TextUtil::getInstance()->makeText("ZRK,err,no_replay"),
                             engine::Vec2{0.0f, 0.0f});
}

void MainMenuMediator::dropStoredOpponent() {
    if (auto* levels =
            dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME())))
        levels->removeEnemyStampData();
}

void MainMenuMediator::addContentNode(engine::Node* node) {
    if (_content && node) _content->addChild(node);
}

void MainMenuMediator::removeNode(engine::Node* node) {
    // Only a direct child of the content is removed; a node under another parent is left alone.
    if (_content && node && node->getParent() == _content) node->removeFromParentAndCleanup(true);
}

void MainMenuMediator::removeNodeByTag(int tag) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByTag(tag)) node->removeFromParentAndCleanup(true);
}

void MainMenuMediator::removeNodeByName(const std::string& name) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByName(name)) node->removeFromParentAndCleanup(true);
}
