/*
 * Runs the curtain between screens and, while it is closed, the choices before a match. A request
 * for a match closes it with the "in" animation and offers the boosts, the online or local switch
 * and the play button. onPlay starts the search, and the "open match" notification ends it in
 * openMatch, which charges the boosts, launches the level and plays "out". The way to the main
 * menu closes the curtain first and swaps screens behind it. _searching decides whether an answer
 * is still wanted, and _reserved holds the price of the chosen boosts until the match opens.
 */
#include "game/screens/menu/LoadingScreenMediator.h"

#include "engine/action/Actions.h"
#include "engine/base/Log.h"
#include "engine/base/Values.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/LevelNotes.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/AppServiceWrapper.h"
#include "game/online/FacebookProxy.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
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

namespace {

constexpr const char* kLayout = "LoadingScreen.csb";
constexpr int kBackKey = 6;
// Seconds between the call to soundLater and the sound.
constexpr float kSoundDelay = 0.2f;

// The body shared by the match notifications; levelOf reads the same "level" key back.
engine::Dictionary* levelBody(int level) {
    engine::Dictionary* body = engine::Dictionary::create();
    body->setObject(engine::Integer::create(level), "level");
    return body;
}

// A missing body, a body of another type or one without a level gives the fallback; callers pass
// the current level.
int levelOf(Notification* n, int fallback) {
    auto* body = dynamic_cast<engine::Dictionary*>(n->getBody());
    return body ? body->intForKey("level", fallback) : fallback;
}

void send(const char* name, engine::Ref* body = nullptr) {
    Facade::getInstance()->sendNotification(name, body);
}

// Missing settings count as not seen, so the menu tutorial is then requested.
bool tutorialSeen() {
    auto* settings =
        dynamic_cast<SettingsProxy*>(Facade::getInstance()->retrieveProxy(SettingsProxy::NAME()));
    return settings && settings->getSettings() && settings->getSettings()->isTutorialSeen();
}

}  // namespace

LoadingScreenMediator::LoadingScreenMediator() : Mediator(NAME()) {}

// The timeline is released here and not in onRemove, which gives back the layout alone.
LoadingScreenMediator::~LoadingScreenMediator() {
    if (_content) _content->release();
    if (_timeline) _timeline->release();
}

// The mediator retains the timeline, so the pointer alone proves nothing: it must also be playing
// and still have a target.
bool LoadingScreenMediator::isAnimating() const {
    return _timeline && _timeline->isPlaying() && _timeline->getTarget();
}

// An empty button is skipped, so a layout without it still registers. The action runs when the
// touch ends, not when it begins.
void LoadingScreenMediator::onTap(const SpriteButton& button, std::function<void()> action) {
    if (!button) return;
    button.addTouchEventListener(
        [action = std::move(action)](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended) action();
        },
        true, false);
}

// Finds the nodes and hides the choices, which stay hidden until openForMatch shows them. The
// buttons must be wrapped before updatePrices, which reads their price labels.
void LoadingScreenMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode(kLayout);
    if (!_content) _content = engine::Node::create();
    _content->retain();
    // May be null; the code that reads gold or opens a match checks for that.
    _profile = dynamic_cast<UserDataProxy*>(Facade::getInstance()->retrieveProxy(UserDataProxy::NAME()));

    _panelUp = find(_content, "panelUp");
    _panelDown = find(_content, "panelDown");
    _panelRun = find(_content, "panelRun");
    show(_panelRun, false);
    _panelBuy = find(_content, "panelBuy");
    show(_panelBuy, false);
    _magnetButton = SpriteButton(child(_panelBuy, "magnet"));
    _catapultButton = SpriteButton(child(_panelBuy, "catapult"));
    _funnelButton = SpriteButton(child(_panelBuy, "funnel"));
    onTap(_magnetButton, [this] { setMagnetEnabled(true); });
    onTap(_catapultButton, [this] { setCatapultEnabled(true); });
    onTap(_funnelButton, [this] { setFunnelEnabled(true); });
    _searchLabel = find(_content, "searchLabel");
    show(_searchLabel, false);
    _goldLabel = dynamic_cast<engine::ui::Text*>(find(_content, "goldLabel"));
    if (_goldLabel && _profile && _profile->getUserData())
        _goldLabel->setString(std::to_string(_profile->getUserData()->getMoney()));
    show(_goldLabel, false);
    _goldIcon = find(_content, "goldIcon");
    show(_goldIcon, false);
    _playButton = SpriteButton(find(_content, "playBtn"));
    show(_playButton.getNode(), false);
    _cancelButton = SpriteButton(find(_content, "cancelBtn"));
    show(_cancelButton.getNode(), false);
    _localButton = SpriteButton(find(_content, "local"));
    show(child(_localButton.getNode(), "v"), false);
    _online = false;
    // A tap switches between an online and a local opponent; the "v" mark is shown while local is
    // chosen.
    onTap(_localButton, [this] {
        _online = !_online;
        show(child(_localButton.getNode(), "v"), !_online);
    });

    // The closed curtain takes every touch, so nothing behind it reacts.
    for (engine::Node* panel : {_panelUp, _panelDown})
        if (auto* widget = dynamic_cast<engine::ui::Widget*>(panel))
            widget->addTouchEventListener([](engine::Ref*, engine::ui::TouchEventType) {});

    onTap(_playButton, [this] { onPlay(); });
    // The notification comes back to showMainMenu, which also clears _searching, so an answer
    // arriving after the cancel starts nothing.
    onTap(_cancelButton, [] { send(ScreenNotes::kOpenMainMenu); });
    updatePrices();
    Utils::doLayout(_content);
}

// With _content null, play, soundLater and the node helpers return without doing anything.
void LoadingScreenMediator::onRemove() {
    if (_content) {
        _content->removeFromParentAndCleanup(true);
        _content->release();
        _content = nullptr;
    }
}

std::vector<const char*> LoadingScreenMediator::listNotificationInterests() {
    return {ScreenNotes::kGoToMatch,    ScreenNotes::kGoToTraining, ScreenNotes::kGoToMainMenu,   OnlineNotes::kOpenMatch,
            ScreenNotes::kOpenMainMenu, ScreenNotes::kKeyPress,      ScreenNotes::kOpenGameTutorial};
}

void LoadingScreenMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    // A match and a training request take the same road; one that names no level keeps the current
    // one.
    if (name == ScreenNotes::kGoToMatch || name == ScreenNotes::kGoToTraining) {
        openForMatch(levelOf(n, _level));
    } else if (name == ScreenNotes::kGoToMainMenu) {
        leaveForMainMenu();
    } else if (name == OnlineNotes::kOpenMatch) {
        openMatch(n);
    } else if (name == ScreenNotes::kOpenMainMenu) {
        showMainMenu();
    } else if (name == ScreenNotes::kKeyPress) {
        auto* key = dynamic_cast<engine::Integer*>(n->getBody());
        // The back key acts as the cancel button, so it counts only while that button is visible.
        if (key && key->getValue() == kBackKey && _cancelButton && _cancelButton.getNode()->isVisible())
            send(ScreenNotes::kOpenMainMenu);
    } else if (name == ScreenNotes::kOpenGameTutorial) {
        startGameTutorial();
    }
}

// Plays one named animation once and calls lastFrame at its end. Later steps of a screen change
// hang on that callback, so when the timeline cannot be created it is called at once.
void LoadingScreenMediator::play(const std::string& name, std::function<void()> lastFrame) {
    if (!_content) return;
    engine::ui::ActionTimeline* timeline = engine::ui::LayoutLoader::createTimeline(kLayout);
    _animation = name;
    if (!timeline) {
        if (lastFrame) lastFrame();
        return;
    }
    engine::assignRetained(_timeline, timeline);
    // Callbacks from an earlier use must not fire during this animation, so they go before the new
    // one is set.
    timeline->clearFrameEndCallFuncs();
    if (lastFrame) timeline->setLastFrameCallFunc(std::move(lastFrame));
    // Stops the previous animation and also a sound still waiting in soundLater, which runs on the
    // same node. That is why callers start the sound after play().
    _content->stopAllActions();
    _content->runAction(timeline);
    timeline->play(name, false);
}

void LoadingScreenMediator::soundLater(const char* sound) {
    if (!_content) return;
    // Copied, because the action runs later, when the caller's pointer may no longer be valid.
    const std::string name = sound;
    _content->runAction(engine::Sequence::create(
        engine::DelayTime::create(kSoundDelay),
        engine::CallFunc::create([name] { send(LevelNotes::kPlaySound, engine::String::create(name)); })));
}

// Shows what would be left after paying for the chosen boosts: 500 gold with 120 reserved reads
// 380. The profile itself is not changed here.
void LoadingScreenMediator::showGold() {
    if (_goldLabel && _profile && _profile->getUserData())
        _goldLabel->setString(std::to_string(_profile->getUserData()->getMoney() - _reserved));
}

void LoadingScreenMediator::openForMatch(int level) {
    // Every road into a match passes here: a level the rating has not opened has no match.
    if (!_profile || !_profile->isLevelOpen(level)) {
        engine::log("pre-match: level %d is not open to this profile", level);
        return;
    }
    _level = level;
    // Each visit starts with an online opponent and no boosts, whatever was chosen last time.
    _online = true;
    setMagnetEnabled(false);
    setFunnelEnabled(false);
    setCatapultEnabled(false);
    // Switching a boost off does not give its price back to _reserved, so the sum is reset here.
    _reserved = 0;
    showGold();
    // Runs again after the reset, because the calls inside setBoost still counted the old reserved
    // sum.
    updatePrices();
    // The label is cast so that all entries of the braced list have one type, which the loop
    // needs.
    for (engine::Node* node : {static_cast<engine::Node*>(_goldLabel), _goldIcon, _playButton.getNode(),
                               _cancelButton.getNode(), _panelRun, _panelBuy})
        show(node, true);
    show(_searchLabel, false);
    play("in", nullptr);
    show(child(_localButton.getNode(), "v"), !_online);
    soundLater("ui_ratings");
}

// Takes or drops one boost. Taking it adds the price printed on the button to _reserved, and no
// gold leaves the profile yet. With 300 gold and 100 reserved, a boost at 150 needs 250 and is
// taken, leaving 250 reserved; another at 100 would need 350 and is refused with a bubble.
void LoadingScreenMediator::setBoost(const SpriteButton& button, bool& flag, bool enabled) {
    engine::Node* node = button.getNode();
    if (!enabled) {
        updatePrices();
        flag = false;
        show(child(node, "goldLabel"), true);
        show(child(node, "goldIcon"), true);
        return;
    }
    // A second tap on a taken boost must not reserve its price twice.
    if (flag) return;
    auto* price = dynamic_cast<engine::ui::Text*>(child(node, "goldLabel"));
    // A button without a price label costs 0.
    const int cost = price ? Utils::strToInt(price->getString()) : 0;
    if (!_profile || !_profile->hasMoney(cost + _reserved)) {
        // The player stays to choose again; the bubble says why nothing happened. It stands above the boost,
        // so that the price and the line under it stay in sight.
        BubbleWidget::createAbove(node, TextUtil::getInstance()->makeText("ZRK,popup,need_gold_boost"));
        return;
    }
    _reserved += cost;
    showGold();
    updatePrices();
    flag = true;
    show(child(node, "goldLabel"), false);
    show(child(node, "goldIcon"), false);
}

void LoadingScreenMediator::setMagnetEnabled(bool enabled) {
    setBoost(_magnetButton, _magnet, enabled);
}

void LoadingScreenMediator::setFunnelEnabled(bool enabled) {
    setBoost(_funnelButton, _funnel, enabled);
}

void LoadingScreenMediator::setCatapultEnabled(bool enabled) {
    setBoost(_catapultButton, _catapult, enabled);
}

void LoadingScreenMediator::updatePrices() {
    const std::pair<const SpriteButton*, bool> boosts[] = {
        {&_magnetButton, _magnet}, {&_funnelButton, _funnel}, {&_catapultButton, _catapult}};
    for (const auto& [button, taken] : boosts) {
        auto* price = dynamic_cast<engine::ui::Text*>(child(button->getNode(), "goldLabel"));
        const int cost = price ? Utils::strToInt(price->getString()) : 0;
        // A boost not yet taken is grayed when the gold does not cover its price on top of the
        // reserved sum: 300 gold with 250 reserved does not cover a boost at 100. Without a
        // profile it is grayed as well. setBoost checks the gold again itself.
        button->setGray(!taken && (!_profile || !_profile->hasMoney(cost + _reserved)));
    }
}

// Starts the search for an opponent. A tap while one is running is ignored. The online road asks
// for an opponent and waits for the answer; the local road sets one up and sends the "open match"
// notification itself.
void LoadingScreenMediator::onPlay() {
    if (_searching) return;
    if (_online) {
        // Without a login nothing is searched; the bubble points at the check box, where a local
        // opponent can be chosen.
        if (!AppServiceWrapper::getInstance()->isLoggedIn()) {
            BubbleWidget::create(child(_localButton.getNode(), "check_box"),
                                 TextUtil::getInstance()->makeText("ZRK,err,need_conn"), engine::Vec2{0.0f, 0.0f});
            return;
        }
        show(_searchLabel, true);
        // The request goes out on the last frame of the animation. Leaving before that replaces
        // the animation, and the request is not sent.
        play("search", [this] {
            _searching = true;
            show(_playButton.getNode(), false);
            send("1101", levelBody(_level));
            send(ScreenNotes::kPlayGame);
        });
        return;
    }
    // Must be set before the notification below, because openMatch drops an answer when no search
    // is on.
    _searching = true;
    show(_playButton.getNode(), false);
    // The opponent's data for this level is set before the match is opened.
    if (auto* levels =
            dynamic_cast<LevelDataProxy*>(Facade::getInstance()->retrieveProxy(LevelDataProxy::NAME())))
        levels->setLocalEnemyStampData(_level);
    send(OnlineNotes::kOpenMatch, levelBody(_level));
    send(ScreenNotes::kPlayGame);
}

// Turns an accepted answer into a running match. While level 4 is searched, an answer for level 3
// is dropped; one that names no level counts as level 4.
void LoadingScreenMediator::openMatch(Notification* n) {
    // A late answer for another level (or one the rating no longer opens) starts nothing; the search goes on.
    if (!_searching || levelOf(n, _level) != _level || !_profile || !_profile->isLevelOpen(_level)) return;
    // Cleared first, so a repeated answer is dropped and cannot charge the boosts or launch the
    // level again.
    _searching = false;
    // The boosts, the check box and the search go with the curtain, not over the match.
    hideChoosing();
    if (_profile) {
        // The gold is taken here and not when a boost is tapped, so a cancelled search costs
        // nothing.
        _profile->addMoney(-_reserved);
        _profile->sendUpdate();
    }
    _reserved = 0;
    engine::Dictionary* body = levelBody(_level);
    body->setObject(engine::Bool::create(_magnet), "isMagnetEnabled");
    body->setObject(engine::Bool::create(_funnel), "isFunnelEnabled");
    body->setObject(engine::Bool::create(_catapult), "isCatapultEnabled");
    // The level is requested before "out" starts, so that the match is there when the curtain
    // opens.
    send(ScreenNotes::kRunLevelScene, body);
    play("out", nullptr);
    send(LevelNotes::kPlaySound, engine::String::create("ui_ratings_rev"));
    sendEvent("game_start");
}

// Hides what openForMatch shows, and the search label, which onPlay shows.
void LoadingScreenMediator::hideChoosing() {
    for (engine::Node* node : {static_cast<engine::Node*>(_goldLabel), _goldIcon, _playButton.getNode(),
                               _cancelButton.getNode(), _panelRun, _panelBuy, _searchLabel})
        show(node, false);
}

// Closes the curtain first and asks for the menu on the last frame, so the change of screens
// happens out of sight. The request comes back to showMainMenu.
void LoadingScreenMediator::leaveForMainMenu() {
    hideChoosing();
    play("in", [] { send(ScreenNotes::kOpenMainMenu); });
    soundLater("ui_ratings");
}

void LoadingScreenMediator::showMainMenu() {
    // Gives up a running search, so a late answer cannot start a match over the menu.
    _searching = false;
    hideChoosing();
    send(ScreenNotes::kCloseAllPopupMenu);
    // Requested only when no main menu is registered; after a cancelled choice the menu may still
    // be there.
    if (!Facade::getInstance()->retrieveMediator("MainMenuMediator")) send(ScreenNotes::kRunMainMenu);
    // The tutorial waits for the last frame, when the curtain is out of the way.
    play("out", [this] {
        show(_cancelButton.getNode(), false);
        if (!tutorialSeen()) send(ScreenNotes::kRunMenuTutorial);
    });
    send(LevelNotes::kPlaySound, engine::String::create("ui_ratings_rev"));
}

// Opens the curtain on the game tutorial instead of the menu: the search is dropped and popups are
// closed before the tutorial is launched.
void LoadingScreenMediator::startGameTutorial() {
    _searching = false;
    hideChoosing();
    send(ScreenNotes::kCloseAllPopupMenu);
    send(ScreenNotes::kRunGameTutorial);
    play("out", [this] { show(_cancelButton.getNode(), false); });
    send(LevelNotes::kPlaySound, engine::String::create("ui_ratings_rev"));
    sendEvent("game_tutorial_start");
}

// The event is dropped silently when the proxy is not registered.
void LoadingScreenMediator::sendEvent(const char* name) {
    if (auto* social =
            dynamic_cast<FacebookProxy*>(Facade::getInstance()->retrieveProxy(FacebookProxy::NAME())))
        social->sendEvent(name);
}

// Walks the whole tree below the content and has the text helper fill each label again. Returning
// false keeps the walk going to the next node.
void LoadingScreenMediator::updateLabels() {
    if (!_content) return;
    _content->enumerateChildren("//.+", [](engine::Node* node) {
        if (auto* label = dynamic_cast<engine::ui::Text*>(node)) TextUtil::getInstance()->makeText(label);
        return false;
    });
}

void LoadingScreenMediator::addContentNode(engine::Node* node) {
    if (_content && node) _content->addChild(node);
}

// Removes direct children of the content only; a node that hangs elsewhere is left alone.
void LoadingScreenMediator::removeNode(engine::Node* node) {
    if (_content && node && node->getParent() == _content) node->removeFromParentAndCleanup(true);
}

void LoadingScreenMediator::removeNodeByTag(int tag) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByTag(tag)) node->removeFromParentAndCleanup(true);
}

void LoadingScreenMediator::removeNodeByName(const std::string& name) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByName(name)) node->removeFromParentAndCleanup(true);
}
