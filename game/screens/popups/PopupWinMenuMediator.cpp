#include "game/screens/popups/PopupWinMenuMediator.h"

#include <algorithm>
#include <string>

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
    return node->getPositionY() - node->getAnchorPoint().y * node->getContentSize().height * node->getScaleY();
}

void setVisible(engine::Node* root, const char* name, bool visible) {
    if (engine::Node* node = Utils::findNode(root, name)) node->setVisible(visible);
}

void setText(engine::Node* node, const std::string& text) {
    if (auto* label = dynamic_cast<engine::ui::Text*>(node)) label->setString(text);
}

std::string signedNumber(int value) {
    return (value > 0 ? "+" : "") + std::to_string(value);
}

UserDataProxy* profileProxy() {
    return dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));
}

}  // namespace

PopupWinMenuMediator::PopupWinMenuMediator() : Mediator(NAME()) {}

PopupWinMenuMediator::~PopupWinMenuMediator() {
    if (_content) _content->release();
}

void PopupWinMenuMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode(kLayout);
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

    UserDataProxy* profile = profileProxy();
    if (profile && profile->getUserData()) setText(_namePlayer, profile->getUserData()->getName());
    auto* levels =
        dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME()));
    // The opponent is named as the level screen's info panel names it.
    auto* match = dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    const std::string enemyName =
        match ? match->getEnemyName() : (levels ? levels->getEnemyName() : std::string());
    if (!enemyName.empty()) setText(_nameEnemy, enemyName);

    if (auto* back = dynamic_cast<engine::ui::Widget*>(_panelBack)) {
        back->setTouchEnabled(true);
        back->addTouchEventListener([](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended)
                Facade::getInstance()->sendNotification(ScreenNotes::kGoToMainMenu);
        });
    }

    Utils::doLayout(_content);
    ShaderHelper* effects = ShaderHelper::getInstance();
    for (int i = 1; i <= 3; ++i) {
        const std::string ring = "ring_menu_" + std::to_string(i);
        if (engine::Node* node = Utils::findNode(_panelPlayer, ring))
            effects->glowSprite(node, kPlayerGlow, kGlowWidth, kGlowStrength);
        if (engine::Node* node = Utils::findNode(_panelEnemy, ring))
            effects->glowSprite(node, kEnemyGlow, kGlowWidth, kGlowStrength);
    }
    Facade::getInstance()->sendNotification(ScreenNotes::kSetLevelFinished);
}

void PopupWinMenuMediator::onRemove() {
    if (auto* back = dynamic_cast<engine::ui::Widget*>(_panelBack)) back->addTouchEventListener(nullptr);
    if (_content) {
        _content->removeFromParentAndCleanup(true);
        _content->release();
        _content = nullptr;
    }
}

std::vector<const char*> PopupWinMenuMediator::listNotificationInterests() {
    return {ScreenNotes::kSetLevelWinner, ScreenNotes::kCloseAllPopupMenu};
}

void PopupWinMenuMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    if (name == ScreenNotes::kSetLevelWinner) {
        if (auto* result = dynamic_cast<engine::Dictionary*>(n->getBody())) setLevelWinner(result);
    } else if (name == ScreenNotes::kCloseAllPopupMenu) {
        Facade::getInstance()->removeMediator(NAME());
    }
}

void PopupWinMenuMediator::hidePanelParts(engine::Node* panel) {
    for (const char* part : {"winner", "win", "lose", "lvlWin", "lvlLose"}) setVisible(panel, part, false);
}

void PopupWinMenuMediator::showRings(engine::Node* panel, int score) {
    if (!panel) return;
    const int shown = std::clamp(score, 0, 3);
    const float middle = panel->getContentSize().width * 0.5f;
    for (int i = 1; i <= 3; ++i) {
        engine::Node* ring = Utils::findNode(panel, "ring_menu_" + std::to_string(i));
        if (!ring) continue;
        ring->setVisible(i <= shown);
        if (i <= shown) ring->setPositionX(middle + (static_cast<float>(i) - (shown + 1) * 0.5f) * kRingSpacing);
    }
}

void PopupWinMenuMediator::placeMoneyRow() {
    if (!_panelMoney) return;
    float below = _panelMoney->getPositionY() + _panelMoney->getContentSize().height;
    for (engine::Node* panel : {_panelPlayer, _panelEnemy}) {
        if (panel && panel->getParent() == _panelMoney->getParent()) below = std::min(below, bottomOf(panel));
    }
    const float height = _panelMoney->getContentSize().height;
    _panelMoney->setPositionY(below - kRowGap - (1.0f - _panelMoney->getAnchorPoint().y) * height);
    engine::Node* hint = Utils::findNode(_content, "tapHint");
    if (hint && hint->getParent() == _panelMoney->getParent()) {
        const float hintHeight = hint->getContentSize().height;
        const float top = bottomOf(_panelMoney) - kRowGap;
        if (hint->getPositionY() + (1.0f - hint->getAnchorPoint().y) * hintHeight > top)
            hint->setPositionY(top - (1.0f - hint->getAnchorPoint().y) * hintHeight);
    }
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
    const int loserScore = winner == 1 ? scoreEnemy : scorePlayer;
    if (winner == 1) {
        const std::vector<int>& table = UserDataProxy::ratingTable();
        const size_t next = static_cast<size_t>(level + 1);
        const int threshold = next < table.size() ? table[next] : table.back();
        playerChange = rating - 30 < threshold ? 30 : 5;
        enemyChange = LevelMediator::getDeltaRating(level, false);
        gold = LevelMediator::getDeltaMoney(scorePlayer, true, doubled);
        if (_timePlayer) _timePlayer->setVisible(true);
    } else {
        playerChange = LevelMediator::getDeltaRating(level, false);
        enemyChange = 30;
        gold = LevelMediator::getDeltaMoney(scorePlayer, false, doubled);
        if (_timeEnemy) _timeEnemy->setVisible(true);
    }
    for (const char* part : {"win", "lvlWin", "winner"}) setVisible(winnerPanel, part, true);
    for (const char* part : {"lose", "lvlLose"}) setVisible(loserPanel, part, true);
    if (winnerPanel) winnerPanel->setContentSize({winnerPanel->getContentSize().width, kWinnerHeight});
    if (loserPanel && loserScore >= 2) {
        const engine::Size size = loserPanel->getContentSize();
        loserPanel->setContentSize({size.width, size.height + (loserScore - 1) * kHeightPerPoint});
    }

    if (_panelMoney) _panelMoney->setVisible(false);
    const bool ringsFull = profile && profile->isRingsEnough(level, scorePlayer);
    const bool ringsWon = scorePlayer > 0 && !ringsFull;
    if (training) {
        for (engine::Node* panel : {_panelPlayer, _panelEnemy}) {
            setVisible(panel, "lvlWin", false);
            setVisible(panel, "lvlLose", false);
            setVisible(panel, "lvl_back", false);
        }
        if (_ratingPlayer) _ratingPlayer->setVisible(false);
        if (_ratingEnemy) _ratingEnemy->setVisible(false);
    } else if (_panelMoney && (gold > 0 || ringsWon)) {
        _panelMoney->setVisible(true);
        engine::Node* list = _panelMoney->getChildByName("list");
        engine::Node* winPanel = list ? list->getChildByName("winPanel") : nullptr;
        engine::Node* scorePanel = list ? list->getChildByName("scorePanel") : nullptr;
        if (winPanel && gold > 0)
            setText(winPanel->getChildByName("goldLabel"), std::to_string(gold));
        else if (winPanel)
            winPanel->removeFromParentAndCleanup(true);
        if (scorePanel && ringsWon)
            setText(scorePanel->getChildByName("goldLabel"), std::to_string(scorePlayer));
        else if (scorePanel)
            scorePanel->removeFromParentAndCleanup(true);
        if (list) {
            float width = 0.0f;
            for (engine::Node* item : list->getChildren()) width += item->getContentSize().width;
            list->setContentSize({width, list->getContentSize().height});
            if (auto* view = dynamic_cast<engine::ui::ListView*>(list)) view->forceDoLayout();
        }
    }
    // The change the match really made (the level screen knows it): none is shown where none happened, as
    // for a loss at rating 0.
    auto* match = dynamic_cast<LevelMediator*>(Facade::getInstance()->retrieveMediator(LevelMediator::NAME()));
    if (!training) {
        if (match && match->isFinished())
            playerChange = match->getRatingChange();
        else if (playerChange < 0 && rating == 0)
            playerChange = 0;
        if (playerChange == 0) {
            if (_ratingPlayer) _ratingPlayer->setVisible(false);
            setVisible(_panelPlayer, "lvlWin", false);
            setVisible(_panelPlayer, "lvlLose", false);
            setVisible(_panelPlayer, "lvl_back", false);
        }
    }
    placeMoneyRow();
    setText(_ratingPlayer, signedNumber(playerChange));
    setText(_ratingEnemy, signedNumber(enemyChange));
    setText(_timePlayer, Utils::intToTimeMs(time));
    setText(_timeEnemy, Utils::intToTimeMs(time));

    engine::ui::LayoutHelper::doLayout(_panelPlayer);
    engine::ui::LayoutHelper::doLayout(_panelEnemy);
    if (engine::ui::ActionTimeline* timeline = engine::ui::LayoutLoader::createTimeline(kLayout)) {
        _content->runAction(timeline);
        timeline->play("in", false);
    }
    Facade::getInstance()->sendNotification(LevelNotes::kPlaySound, engine::String::create("ui_ratings"));
}
