/*
 * Plays a recorded match back on the level's own layout, with the recorded runs in place of touch
 * input. onRegister builds the screen and hands the runs to a private match session; start() then
 * sets the session going together with a one-second clock, so it has to come after registration.
 * While the runs play, score and star notifications come back through handleNotification, and tick
 * ends the playback. The exits all meet in leave(), which asks for the main menu, and onRemove
 * takes the timer, the session and the screen down.
 */
#include "game/screens/level/ReplayMediator.h"

#include <mutex>

#include "engine/action/CallFunc.h"
#include "engine/action/DelayTime.h"
#include "engine/action/Sequence.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/LevelNotes.h"
#include "game/level/RUBEImageInfo.h"
#include "game/match/MatchNotes.h"
#include "game/match/MatchSession.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelScreen.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

namespace {
// Names the timer together with the target `this`; schedule and unschedule must use the same pair.
constexpr const char* kClockKey = "ReplayMediator.tick";
constexpr int kBackKey = 6;
// The clock counts down from here, and tick ends the playback once it is passed, however long the
// run claims to be.
constexpr int kMatchSeconds = 180;
constexpr int kWinningScore = MatchSession::kWinningScore;
constexpr int kInfoPanelZ = 100;
// One above the info panel, so the caption is drawn over it.
constexpr int kCaptionZ = 101;

void send(const char* name, engine::Ref* body = nullptr) {
    Facade::getInstance()->sendNotification(name, body);
}
}  // namespace

// The replay is moved in and the session is marked as a replay at once, before a world or a run is
// given to it.
ReplayMediator::ReplayMediator(MatchReplay replay)
    : Mediator(NAME()), _replay(std::move(replay)), _session(std::make_unique<MatchSession>()) {
    _session->setReplay(true);
}

// Has something to release only when onRemove did not run, since closeLevelScreen sets _content to
// null.
ReplayMediator::~ReplayMediator() {
    if (_content) _content->release();
}

// Null when the node is missing or is not a text, so callers check before writing to it.
engine::ui::Text* ReplayMediator::findText(engine::Node* root, const std::string& name) const {
    return dynamic_cast<engine::ui::Text*>(Utils::findNode(root, name));
}

void ReplayMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode("level_" + std::to_string(_replay.level) + ".csb");
    // An empty node stands in for a layout that did not load: getContent() still returns a node,
    // and the lookups below are checked for null.
    if (!_content) _content = engine::Node::create();
    // Held until closeLevelScreen or the destructor releases it.
    _content->retain();

    _scoreText = findText(_content, "score");
    _timeText = findText(_content, "time");
    if (_timeText) _timeText->setString(Utils::intToTime(kMatchSeconds));
    setScoreText();
    engine::Node* info = Utils::findNode(_content, "panelInfo");
    if (info) {
        if (auto* name = findText(info, "namePlayer")) name->setString(_replay.playerName);
        // Without an opponent's run there is no one to name, so the label is hidden.
        if (auto* name = findText(info, "nameEnemy")) {
            name->setString(_replay.opponentName);
            name->setVisible(!_replay.opponentRun.empty());
        }
        // Ratings move with matches, not with watching one.
        for (const char* hidden : {"ratingPlayer", "ratingEnemy", "ratingIconPlayer", "ratingIconEnemy"})
            if (engine::Node* node = info->getChildByName(hidden)) node->setVisible(false);
        info->setLocalZOrder(kInfoPanelZ);
    }
    // No controls: the runs do the playing.
    if (engine::Node* joystick = Utils::findNode(_content, "joystick")) joystick->setVisible(false);
    if (engine::Node* panel = Utils::findNode(_content, "controlPanel")) {
        if (engine::Node* hint = panel->getChildByName("hint")) hint->setVisible(false);
    }

    _exitButton = SpriteButton(Utils::findNode(_content, "exitButton"));
    if (_exitButton) {
        _exitButton.addTouchEventListener(
            [this](engine::Ref*, engine::ui::TouchEventType type) {
                if (type == engine::ui::TouchEventType::Ended) leave();
            },
            true, false);
    }

    // Says what is shown, at the foot of the screen beside the exit button.
    _caption = engine::ui::Text::create(TextUtil::getInstance()->makeText("ZRK,match,replay"),
                                        engine::ui::Text::kDefaultFont, 28.0f);
    _caption->setName("replayCaption");
    _caption->setTextColor(engine::Color4B{244, 240, 255, 220});
    _content->addChild(_caption, kCaptionZ);
    // The layout pass comes before the caption is placed, because the position and maximum width
    // are taken from the content size: a width of 1280 gives x 640 and a maximum of 1000.
    Utils::doLayout(_content);
    {
        const engine::Size size = _content->getContentSize();
        _caption->setPosition(engine::Vec2{size.width * 0.5f, 60.0f});
        _caption->setMaxWidth(size.width - 280.0f);
    }

    if (engine::Node* area = Utils::findNode(_content, "gameLayer"))
        _gameLayer = GameLayer::create(_replay.level, area, _session.get());
    // Without a world the runs are not handed over, and start() does nothing.
    if (_gameLayer) {
        _session->setOpponent(_replay.opponentRun);
        _session->setOwnRun(_replay.ownRun);
        // A run watched alone has no opponent in sight.
        if (_replay.opponentRun.empty()) {
            for (const char* name : {"enemy", "enemyBody", "enemyMagnet"})
                if (RUBEImageInfo* image = _gameLayer->getInfoByName(name)) image->sprite->setVisible(false);
        }
    }
}

// With no level world neither the session nor the clock starts, so the screen then waits for the
// exit button or the back key.
void ReplayMediator::start() {
    if (!_gameLayer) return;
    _session->start();
    engine::Director::getInstance()->getScheduler()->schedule([this](float dt) { tick(dt); }, this, 1.0f, false,
                                                              kClockKey);
}

// Runs once a second. The match time is cut to whole seconds for the clock, so 42.9 seconds shows
// 138 left.
void ReplayMediator::tick(float) {
    if (_over) return;
    const float time = _session->getMatchTime();
    const int left = kMatchSeconds - static_cast<int>(time);
    if (_timeText) _timeText->setString(Utils::intToTime(left < 0 ? 0 : left));
    // Goes on while the run has time left and the clock has not passed zero. A run of 42300 ms
    // still plays at 42.0 seconds and ends on the first tick at or after 42.3. A run of 200000 ms
    // is cut off once the match time reaches 181, where `left` becomes -1.
    if (time * 1000.0f < static_cast<float>(_replay.timeMs) && left >= 0) return;
    // The run is over: it stays a moment, then the menu.
    _over = true;
    engine::Director::getInstance()->getScheduler()->unschedule(kClockKey, this);
    _session->stop();
    // The pause runs as an action of the layout, so it belongs to the screen and not to the clock
    // just stopped.
    _content->runAction(engine::Sequence::create(engine::DelayTime::create(kEndPause),
                                                 engine::CallFunc::create([this] { leave(); })));
}

// The exit button, the back key and the end of the run can all arrive here, for example a tap
// during the closing pause; the flag lets one request through.
void ReplayMediator::leave() {
    if (_left) return;
    _left = true;
    send(ScreenNotes::kGoToMainMenu);
}

void ReplayMediator::setScoreText() {
    if (_scoreText) _scoreText->setString(std::to_string(_scorePlayer) + "-" + std::to_string(_scoreEnemy));
}

// The clock and the session stop before the world they work with is cleared. closeLevelScreen
// nulls _content through its reference but gets the layer by value, so the layer pointer is nulled
// here.
void ReplayMediator::onRemove() {
    engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    _session->stop();
    closeLevelScreen(_content, _gameLayer, _session->getInput());
    _gameLayer = nullptr;
}

std::vector<const char*> ReplayMediator::listNotificationInterests() {
    return {LevelNotes::kAddPlayerScore, MatchNotes::kAddEnemyScore, MatchNotes::kCreateEnemyStar,
            ScreenNotes::kKeyPress};
}

void ReplayMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    if (name == LevelNotes::kAddPlayerScore) {
        // Held at the winning score, so a further point leaves the label unchanged.
        if (_scorePlayer < kWinningScore) ++_scorePlayer;
        setScoreText();
    } else if (name == MatchNotes::kAddEnemyScore) {
        if (_scoreEnemy < kWinningScore) ++_scoreEnemy;
        setScoreText();
    } else if (name == MatchNotes::kCreateEnemyStar) {
        // The body carries the star as a string. A body of another type is ignored, and no star is
        // created once the enemy has the winning score.
        auto* star = dynamic_cast<engine::String*>(n->getBody());
        if (star && _gameLayer && _scoreEnemy < kWinningScore) _gameLayer->createStar(star->getString());
    } else if (name == ScreenNotes::kKeyPress) {
        auto* key = dynamic_cast<engine::Integer*>(n->getBody());
        if (key && key->getValue() == kBackKey) leave();
    }
}
