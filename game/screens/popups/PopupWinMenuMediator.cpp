/*
 * Builds the match result card and fills it in two stages: onRegister loads the layout, looks up
 * its nodes and arms the tap that leaves, then the winner notification supplies the figures
 * through setLevelWinner. That method works out what the rules pay and showEarnings draws it,
 * preferring the level screen's own record when that match is finished. A later profile update
 * runs showEarnings again, so the level, winner and training flag are kept between notifications.
 * The node pointers are borrowed from the layout, except the content and the two list items, which
 * are retained here.
 */
#include "game/screens/popups/PopupWinMenuMediator.h"

#include <algorithm>
#include <string>

#include "engine/action/CallFunc.h"
#include "engine/action/DelayTime.h"
#include "engine/action/Sequence.h"
#include "engine/base/Values.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/ListView.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/effects/ShaderHelper.h"
#include "game/level/LevelNotes.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/OnlineNotes.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelMediator.h"
#include "game/util/Utils.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

namespace {

const engine::Color4F kPlayerGlow{0.39215687f, 0.9098039f, 0.39215687f, 1.0f};
const engine::Color4F kEnemyGlow{1.0f, 0.271f, 0.0f, 1.0f};
constexpr float kGlowWidth = 4.0f;
constexpr float kGlowStrength = 0.9f;
// Distance between the centres of two ring icons, and between the rows below the panels, points.
constexpr float kRingSpacing = 60.0f;
constexpr float kRowGap = 16.0f;

// The lowest point of a node in its parent's coordinates.
float bottomOf(const engine::Node* node) {
    // The anchor says which fraction of the scaled height lies below the position: at y 400 with
    // anchor 0.5, height 200 and scale 1 the bottom is 300.
    return node->getPositionY() - node->getAnchorPoint().y * node->getContentSize().height * node->getScaleY();
}

// A part that the layout lacks is skipped, so a panel may leave out any of the names.
void setVisible(engine::Node* root, const char* name, bool visible) {
    if (engine::Node* node = Utils::findNode(root, name)) node->setVisible(visible);
}

// The cast gives null both for a null node and for one that is not a Text, so callers pass lookup
// results unchecked.
void setText(engine::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<engine::ui::Text*>(node)) label->setString(text);
}

// Only a positive number needs its sign added: 30 gives "+30", -5 gives "-5" and 0 gives "0".
std::string signedNumber(int value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

// Null when no such proxy is registered, so each caller tests the result before using it.
UserDataProxy* profileProxy() {
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}

}  // namespace

PopupWinMenuMediator::PopupWinMenuMediator() : Mediator(NAME()) {}

PopupWinMenuMediator::~PopupWinMenuMediator() {
    // Still set only if onRemove has not run, since that releases the content and clears the
    // pointer. The two items are released nowhere else.
    if (_content) _content->release();
    if (_goldItem) _goldItem->release();
    if (_ringsItem) _ringsItem->release();
}

void PopupWinMenuMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode(kLayout);
    // An empty node stands in for a layout that failed to load, so the retain and the delayed
    // action below always have a node to work on.
    if (!_content) _content = engine::Node::create();
    _content->retain();
    _panelBack = Utils::findNode(_content, "panelBack");
    _panelPlayer = Utils::findNode(_content, "panelPlayer");
    _panelEnemy = Utils::findNode(_content, "panelEnemy");
    _panelMoney = Utils::findNode(_content, "panelMoney");
    _namePlayer = Utils::findNode(_content, "namePlayer");
    _nameEnemy = Utils::findNode(_content, "nameEnemy");
    _ratingPlayer = Utils::findNode(_content, "ratingPlayer");
    _ratingEnemy = Utils::findNode(_content, "ratingEnemy");
    _timePlayer = Utils::findNode(_content, "timePlayer");
    _timeEnemy = Utils::findNode(_content, "timeEnemy");
    if (_timePlayer) _timePlayer->setVisible(false);
    if (_timeEnemy) _timeEnemy->setVisible(false);
    // The gold and rings items (inside the row's list container) leave and rejoin the row as the figures
    // change: kept while the card lives.
    if (engine::Node* list = _panelMoney ? _panelMoney->getChildByName("list") : nullptr) {
        _goldItem = dynamic_cast<engine::ui::Widget*>(Utils::findNode(list, "winPanel"));
        _ringsItem = dynamic_cast<engine::ui::Widget*>(Utils::findNode(list, "scorePanel"));
        if (_goldItem) _goldItem->retain();
        if (_ringsItem) _ringsItem->retain();
    }

    UserDataProxy* profile = profileProxy();
    if (profile && profile->getUserData()) setText(_namePlayer, profile->getUserData()->getName());
    auto* levels =
        dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    // The opponent is named as the level screen's info panel names it.
    auto* match = dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    // The level screen's name wins, then the level data's. If both are missing or empty, the text
    // already in the layout stays.
    const std::string enemyName =
        match ? match->getEnemyName() : (levels ? levels->getEnemyName() : std::string());
    if (!enemyName.empty()) setText(_nameEnemy, enemyName);

    if (auto* back = dynamic_cast<engine::ui::Widget*>(_panelBack)) {
        back->setTouchEnabled(true);
        back->addTouchEventListener([this](engine::Ref*, engine::ui::TouchEventType type) {
            // Touches that end before the delay below has passed are dropped, not queued, so the
            // player has to tap again.
            if (type == engine::ui::TouchEventType::Ended && _tapReady)
                Facade::getInstance()->sendNotification(ScreenNotes::kGoToMainMenu);
        });
    }
    // A click meant for the match (a rope, a push) that lands just after it closed must not dismiss the card
    // unseen: taps count once it has been on the screen a moment.
    _content->runAction(engine::Sequence::create(engine::DelayTime::create(kTapDelay),
                                                 engine::CallFunc::create([this] { _tapReady = true; })));

    Utils::doLayout(_content);
    ShaderHelper* effects = ShaderHelper::getInstance();
    for (int i = 1; i <= 3; ++i) {
        const std::string ring = "ring_menu_" + std::to_string(i);
        // The same three ring names occur in both panels, so each lookup starts from its own panel
        // to give each side its own colour.
        if (engine::Node* node = Utils::findNode(_panelPlayer, ring))
            effects->glowSprite(node, kPlayerGlow, kGlowWidth, kGlowStrength);
        if (engine::Node* node = Utils::findNode(_panelEnemy, ring))
            effects->glowSprite(node, kEnemyGlow, kGlowWidth, kGlowStrength);
    }
    // Sent last, when the nodes are looked up and the tap handler is in place, so a receiver that
    // reacts at once meets a complete card.
    Facade::getInstance()->sendNotification(ScreenNotes::kSetLevelFinished);
}

void PopupWinMenuMediator::onRemove() {
    // The listener captures this mediator, so it is cleared first, while the content that owns the
    // panel is still held.
    if (auto* back = dynamic_cast<engine::ui::Widget*>(_panelBack)) back->addTouchEventListener(nullptr);
    if (_content) {
        // The cleanup also stops the actions running on the content, including the delayed one
        // that would write to _tapReady of a mediator that is gone.
        _content->removeFromParentAndCleanup(true);
        _content->release();
        _content = nullptr;
    }
}

std::vector<const char*> PopupWinMenuMediator::listNotificationInterests() {
    return {ScreenNotes::kSetLevelWinner, ScreenNotes::kCloseAllPopupMenu, OnlineNotes::kUpdatedUserData};
}

void PopupWinMenuMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    if (name == ScreenNotes::kSetLevelWinner) {
        if (auto* result = dynamic_cast<engine::Dictionary*>(n->getBody())) setLevelWinner(result);
    } else if (name == ScreenNotes::kCloseAllPopupMenu) {
        // The card removes itself here, so nothing after this call may touch a member.
        Facade::getInstance()->removeMediator(NAME());
    } else if (name == OnlineNotes::kUpdatedUserData) {
        // The server's answer to the match's profile: the card follows what it records.
        if (_level >= 0 && !_training) showEarnings();
    }
}

void PopupWinMenuMediator::hidePanelParts(engine::Node* panel) {
    // Clears the marks of both outcomes, so that setLevelWinner only has to switch on those that
    // apply.
    for (const char* part : {"winner", "win", "lose", "lvlWin", "lvlLose"}) setVisible(panel, part, false);
}

void PopupWinMenuMediator::showRings(engine::Node* panel, int score) {
    if (!panel) return;
    // There are three ring icons, so a score outside 0 to 3 is cut to that range.
    const int shown = std::clamp(score, 0, 3);
    const float middle = panel->getContentSize().width * 0.5f;
    for (int i = 1; i <= 3; ++i) {
        engine::Node* ring = Utils::findNode(panel, "ring_menu_" + std::to_string(i));
        if (!ring) continue;
        ring->setVisible(i <= shown);
        // Spreads the visible rings evenly about the panel's middle: two rings stand at -30 and
        // +30 points from it, three at -60, 0 and +60, and a single one exactly on it.
        if (i <= shown) ring->setPositionX(middle + (static_cast<float>(i) - (shown + 1) * 0.5f) * kRingSpacing);
    }
}

void PopupWinMenuMediator::placeMoneyRow() {
    if (!_panelMoney) return;
    float below = _panelMoney->getPositionY() + _panelMoney->getContentSize().height;
    for (engine::Node* panel : {_panelPlayer, _panelEnemy}) {
        // Takes the lower of the two panel bottoms, as the panels can differ in height. Positions
        // compare only within one parent, so a panel placed elsewhere is left out.
        if (panel && panel->getParent() == _panelMoney->getParent()) below = std::min(below, bottomOf(panel));
    }
    const float height = _panelMoney->getContentSize().height;
    // Converts the wanted top edge into a position: with the lowest panel bottom at 300, a row 80
    // high and anchor 0.5, y becomes 300 - 16 - 40 = 244, which puts the row's top at 284.
    _panelMoney->setPositionY(below - kRowGap - (1.0f - _panelMoney->getAnchorPoint().y) * height);
    engine::Node* hint = Utils::findNode(_content, "tapHint");
    if (hint && hint->getParent() == _panelMoney->getParent()) {
        const float hintHeight = hint->getContentSize().height;
        const float top = bottomOf(_panelMoney) - kRowGap;
        // The hint is only ever pushed down, when its top edge would reach into the gap under the
        // row; one that is already low enough keeps its place.
        if (hint->getPositionY() + (1.0f - hint->getAnchorPoint().y) * hintHeight > top)
            hint->setPositionY(top - (1.0f - hint->getAnchorPoint().y) * hintHeight);
    }
}

void PopupWinMenuMediator::showEarnings() {
    auto* match = dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    // The level screen's record counts only once its match is finished; until then, or without
    // that screen, the figures stored by setLevelWinner are used.
    const LevelMediator::Earned earned = match && match->isFinished() ? match->getEarned() : _ruleEarned;
    // Gold and rings are floored at 0, while the rating change keeps its sign because a loss is
    // shown as a negative number.
    _shown = {earned.rating, std::max(0, earned.gold), std::max(0, earned.rings)};

    // No rating change is shown where the match made none (a loss at rating 0).
    const bool rated = _shown.rating != 0;
    if (_ratingPlayer) _ratingPlayer->setVisible(rated);
    setVisible(_panelPlayer, "lvl_back", rated);
    // Set here again after setLevelWinner, because a change of 0 must hide both arrows and a later
    // profile update may turn it into a real one.
    setVisible(_panelPlayer, "lvlWin", rated && _winner == 1);
    setVisible(_panelPlayer, "lvlLose", rated && _winner != 1);
    setText(_ratingPlayer, signedNumber(_shown.rating));

    if (!_panelMoney) return;
    auto* list = dynamic_cast<engine::ui::ListView*>(_panelMoney->getChildByName("list"));
    if (list) {
        // Emptying the list drops its hold on the items; the references taken in onRegister keep
        // them alive to be added again.
        list->removeAllItems();
        if (_goldItem && _shown.gold > 0) {
            setText(_goldItem->getChildByName("goldLabel"), std::to_string(_shown.gold));
            list->pushBackCustomItem(_goldItem);
        }
        if (_ringsItem && _shown.rings > 0) {
            setText(_ringsItem->getChildByName("goldLabel"), std::to_string(_shown.rings));
            list->pushBackCustomItem(_ringsItem);
        }
        float width = 0.0f;
        for (engine::ui::Widget* item : list->getItems()) width += item->getContentSize().width;
        // The list is made as wide as the items it now holds, so one item alone does not leave
        // room for the other.
        list->setContentSize({width, list->getContentSize().height});
        list->forceDoLayout();
    }
    // With neither gold nor rings the whole row disappears.
    _panelMoney->setVisible(_shown.gold > 0 || _shown.rings > 0);
    placeMoneyRow();
}

void PopupWinMenuMediator::setLevelWinner(engine::Dictionary* result) {
    const int level = result->intForKey("level");
    const int time = result->intForKey("time");
    const int winner = result->intForKey("winner");
    const int scoreEnemy = result->intForKey("scoreEnemy");
    const int scorePlayer = result->intForKey("scorePlayer");
    const bool training = result->boolForKey("isTraining");
    UserDataProxy* profile = profileProxy();
    const bool doubled = profile && profile->getDoubleValue();
    const int rating = profile && profile->getUserData() ? profile->getUserData()->getRating() : 0;

    hidePanelParts(_panelPlayer);
    hidePanelParts(_panelEnemy);
    showRings(_panelPlayer, scorePlayer);
    showRings(_panelEnemy, scoreEnemy);

    int playerChange = 0, enemyChange = 0, gold = 0;
    engine::Node* winnerPanel = winner == 1 ? _panelPlayer : _panelEnemy;
    engine::Node* loserPanel = winner == 1 ? _panelEnemy : _panelPlayer;
    // The loser's score decides below how much taller that panel becomes.
    const int loserScore = winner == 1 ? scoreEnemy : scorePlayer;
    if (winner == 1) {
        const std::vector<int>& table = UserDataProxy::ratingTable();
        const size_t next = static_cast<size_t>(level + 1);
        // A level past the end of the table uses its last entry.
        const int threshold = next < table.size() ? table[next] : table.back();
        // The full 30 is paid until the rating stands 30 or more above the next level's threshold.
        // With a threshold of 120, a rating of 140 gives 110 and earns 30, while 160 gives 130 and
        // earns 5.
        playerChange = rating - 30 < threshold ? 30 : 5;
        enemyChange = LevelMediator::getDeltaRating(level, false);
        gold = LevelMediator::getDeltaMoney(scorePlayer, true, doubled);
        if (_timePlayer) _timePlayer->setVisible(true);
    } else {
        // The losing side's change comes from the level in both branches, and an opponent who wins
        // is shown a flat 30.
        playerChange = LevelMediator::getDeltaRating(level, false);
        enemyChange = 30;
        gold = LevelMediator::getDeltaMoney(scorePlayer, false, doubled);
        if (_timeEnemy) _timeEnemy->setVisible(true);
    }
    // Must follow hidePanelParts, which cleared these marks, and precede the training and earnings
    // steps below, which may hide some of them again.
    for (const char* part : {"win", "lvlWin", "winner"}) setVisible(winnerPanel, part, true);
    for (const char* part : {"lose", "lvlLose"}) setVisible(loserPanel, part, true);
    if (winnerPanel) winnerPanel->setContentSize({winnerPanel->getContentSize().width, kWinnerHeight});
    if (loserPanel && loserScore >= 2) {
        const engine::Size size = loserPanel->getContentSize();
        // The loser's panel grows from the height it has: a score of 2 adds 80 and a score of 3
        // adds 160.
        loserPanel->setContentSize({size.width, size.height + (loserScore - 1) * kHeightPerPoint});
    }

    // Stored before showEarnings runs, since it reads _winner, and kept for the profile update
    // that may follow.
    _level = level;
    _winner = winner;
    _training = training;
    if (training) {
        // Training changes no rating, so both sides lose their arrows and the plate behind them.
        for (engine::Node* panel : {_panelPlayer, _panelEnemy}) {
            setVisible(panel, "lvlWin", false);
            setVisible(panel, "lvlLose", false);
            setVisible(panel, "lvl_back", false);
        }
        if (_ratingPlayer) _ratingPlayer->setVisible(false);
        if (_ratingEnemy) _ratingEnemy->setVisible(false);
        if (_panelMoney) _panelMoney->setVisible(false);
    } else {
        // Without the level screen (nothing was paid here) the card says what the rules pay.
        _ruleEarned.rating = playerChange < 0 && rating == 0 ? 0 : playerChange;
        _ruleEarned.gold = gold;
        // Rings count only if the player scored and the profile does not report enough of them for
        // this level; without a profile the score itself is used.
        _ruleEarned.rings = scorePlayer > 0 && !(profile && profile->isRingsEnough(level, scorePlayer)) ? scorePlayer : 0;
        showEarnings();
    }
    setText(_ratingEnemy, signedNumber(enemyChange));
    setText(_timePlayer, Utils::intToTimeMs(time));
    setText(_timeEnemy, Utils::intToTimeMs(time));

    // The panel heights were changed above, so the children are laid out again before the entrance
    // animation starts.
    engine::ui::LayoutHelper::doLayout(_panelPlayer);
    engine::ui::LayoutHelper::doLayout(_panelEnemy);
    if (engine::ui::ActionTimeline* timeline = engine::ui::LayoutLoader::createTimeline(kLayout)) {
        _content->runAction(timeline);
        timeline->play("in", false);
    }
    Facade::getInstance()->sendNotification(LevelNotes::kPlaySound, engine::String::create("ui_ratings"));
}
