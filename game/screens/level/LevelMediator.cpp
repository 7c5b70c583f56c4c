/*
 * Runs one match on the level screen, from the layout to the result popup. onRegister builds the
 * content, connects joystick, session and game layer, and starts two scheduled callbacks. Scores
 * then arrive as notifications, and processTimers notices the end of the match on its next tick
 * and calls closeMatch, which finishes the run, stores or sends it, pays and shows the result.
 * isOnline, true while the level data holds an opponent's world data, separates an online match
 * from training throughout. Layout nodes, proxies and the game layer may be absent, so they are
 * tested before use.
 */
#include "game/screens/level/LevelMediator.h"

#include <box2d/box2d.h>

#include <cmath>
#include <mutex>

#include "engine/action/FadeTo.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/Enemy.h"
#include "game/level/GameLayer.h"
#include "game/level/Hero.h"
#include "game/level/Input.h"
#include "game/level/LevelNotes.h"
#include "game/level/RUBEImageInfo.h"
#include "game/match/LevelDataProxy.h"
#include "game/match/MatchNotes.h"
#include "game/match/MatchSession.h"
#include "game/match/StampWorker.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelScreen.h"
#include "game/screens/widgets/BubbleWidget.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"
#include "protocol/MatchRules.h"
#include "protocol/StampData.h"
#include "protocol/UserData.h"
#include "protocol/UserWorldData.h"

using engine::Vec2;

namespace {

// The keys name the two scheduled callbacks, so that each can be unscheduled on its own for this
// target.
constexpr const char* kClockKey = "LevelMediator.processTimers";
constexpr const char* kHintKey = "LevelMediator.updateStarHint";
// Seconds between two updates of the star arrow, about 60 a second.
constexpr float kHintInterval = 0.016666668f;
constexpr float kFadeSeconds = 0.5f;
// 180 divided by pi: atan2 gives radians, while the arrow's rotation is set in degrees.
constexpr float kRadToDeg = 57.29578f;
constexpr int kBackKey = 6;
constexpr int kInfoPanelZ = 100;

// Whether the segments a-b and c-d meet (end points included).
bool segmentsMeet(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    const Vec2 r = b - a, s = d - c;
    // Solves a + r * t = c + s * u with cross products. For a (0,0), b (4,0), c (2,-1), d (2,1)
    // the denominator is 8 and t and u are both 0.5, so the segments meet in their middles. A zero
    // denominator means parallel, and segments lying on one line also count as not meeting.
    const float denominator = r.x * s.y - r.y * s.x;
    if (denominator == 0.0f) return false;
    const Vec2 ac = c - a;
    const float t = (ac.x * s.y - ac.y * s.x) / denominator;
    const float u = (ac.x * r.y - ac.y * r.x) / denominator;
    // Both factors must lie in 0 to 1: outside that range the lines cross beyond the end of a
    // segment.
    return t >= 0.0f && t <= 1.0f && u >= 0.0f && u <= 1.0f;
}

// Where the line through a and b crosses the line through c and d (a when they are parallel).
Vec2 linesCross(const Vec2& a, const Vec2& b, const Vec2& c, const Vec2& d) {
    const Vec2 r = b - a, s = d - c;
    const float denominator = r.x * s.y - r.y * s.x;
    if (denominator == 0.0f) return a;
    const Vec2 ac = c - a;
    const float t = (ac.x * s.y - ac.y * s.x) / denominator;
    return a + r * t;
}

void send(const char* name, engine::Ref* body = nullptr) {
    Facade::getInstance()->sendNotification(name, body);
}

}  // namespace

LevelMediator::LevelMediator() : Mediator(NAME()), _session(std::make_unique<MatchSession>()) {}

// _content is null when the mediator was never registered. Otherwise this gives back the reference
// taken in onRegister, so the content outlives onRemove.
LevelMediator::~LevelMediator() {
    if (_content) _content->release();
}

// A null text sets an empty opponent, while the StampData overload below leaves the opponent
// unchanged on null.
void LevelMediator::setEnemyStamp(engine::String* text) {
    _session->setOpponent(text ? text->getString() : std::string());
}

void LevelMediator::setEnemyStamp(StampData* run) {
    if (run) _session->setOpponent(run->toJsonText());
}

// Takes effect only once onRegister has created the game layer; an earlier call is dropped.
void LevelMediator::setHeroConfig(bool magnet, bool funnel, bool catapult) {
    if (_gameLayer) _session->setHeroConfig(magnet, funnel, catapult);
}

// Returns null both when the node is missing and when it is not a Text, so callers test the
// result.
engine::ui::Text* LevelMediator::findText(engine::Node* root, const std::string& name) const {
    return dynamic_cast<engine::ui::Text*>(Utils::findNode(root, name));
}

void LevelMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode("level_" + std::to_string(_levelId) + ".csb");
    // Without a layout for this level an empty node stands in, so the rest of the set-up still
    // runs and simply finds no children.
    if (!_content) _content = engine::Node::create();
    // Keeps the content alive for the mediator's lifetime; the destructor releases it.
    _content->retain();

    Facade* f = Facade::getInstance();
    _levelData = dynamic_cast<LevelDataProxy*>(f->retrieveProxy(LevelDataProxy::NAME()));
    _userData = dynamic_cast<UserDataProxy*>(f->retrieveProxy(UserDataProxy::NAME()));
    _settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME()));

    _controlPanel = Utils::findNode(_content, "controlPanel");
    if (_controlPanel) _hint = _controlPanel->getChildByName("hint");
    _gameLayerNode = Utils::findNode(_content, "gameLayer");
    _scoreText = findText(_content, "score");
    _scorePlayer = _scoreEnemy = 0;
    if (_scoreText) _scoreText->setString("0-0");
    _timeText = findText(_content, "time");
    if (_timeText) _timeText->setString("3:00");
    _infoPanel = Utils::findNode(_content, "panelInfo");
    if (_infoPanel) {
        _namePlayer = findText(_infoPanel, "namePlayer");
        _ratingPlayer = findText(_infoPanel, "ratingPlayer");
        _nameEnemy = findText(_infoPanel, "nameEnemy");
        _ratingEnemy = findText(_infoPanel, "ratingEnemy");
    }
    UserData* profile = _userData ? _userData->getUserData() : nullptr;
    if (profile && _namePlayer) _namePlayer->setString(profile->getName());
    if (profile && _ratingPlayer) _ratingPlayer->setString(std::to_string(profile->getRating()));
    // World data of an opponent means an online match. Without it the ratings and their icons are
    // hidden, as training has no rated opponent.
    UserWorldData* opponent = _levelData ? _levelData->getEnemyWorldData() : nullptr;
    if (opponent) {
        UserData* enemy = opponent->getUserData();
        if (enemy && _nameEnemy) _nameEnemy->setString(enemy->getName());
        if (enemy && _ratingEnemy) _ratingEnemy->setString(std::to_string(enemy->getRating()));
    } else {
        if (_ratingPlayer) _ratingPlayer->setVisible(false);
        if (_ratingEnemy) _ratingEnemy->setVisible(false);
        for (const char* icon : {"ratingIconPlayer", "ratingIconEnemy"})
            if (engine::Node* mark = _infoPanel ? _infoPanel->getChildByName(icon) : nullptr) mark->setVisible(false);
        // Training says whose run it races (the shipped beginner's or the player's own).
        const std::string name = _levelData ? _levelData->getEnemyName() : std::string();
        if (_nameEnemy && !name.empty()) _nameEnemy->setString(name);
    }

    // The joystick is given a pointer to the session's input, so the session must outlive its use.
    // It does: the mediator owns it.
    _joystick.attach(_controlPanel, Utils::findNode(_content, "joystick"), &_session->getInput());
    if (engine::Node* joystick = _joystick.getNode()) {
        // The automatic rope needs no buttons, and the joystick is not shown at all.
        if (_settings && _settings->getSettings() && _settings->getSettings()->isAutoRope()) {
            if (engine::Node* buttons = _joystick.getRopeButtons()) buttons->setVisible(false);
            joystick->setCascadeOpacityEnabled(false);
            joystick->setOpacity(0);
        }
    }

    _exitButton = SpriteButton(Utils::findNode(_content, "exitButton"));
    if (_exitButton) {
        _exitButton.addTouchEventListener(
            [this](engine::Ref*, engine::ui::TouchEventType type) {
                // Acts on the end of the touch only, so the other touch phases do not ask the
                // question.
                if (type == engine::ui::TouchEventType::Ended) askToLeave();
            },
            true, false);
    }

    Utils::doLayout(_content);
    // Touches pass through onControlTouch and not straight to the joystick, so that a paused match
    // can ignore them.
    TouchJoystick::listen(_content, [this](int phase, const Vec2& world) { onControlTouch(phase, world); });

    // Created after the layout pass. It gets a bare pointer to the session, which stays owned by
    // this mediator.
    if (_gameLayerNode) _gameLayer = GameLayer::create(_levelId, _gameLayerNode, _session.get());
    if (_infoPanel) _infoPanel->setLocalZOrder(kInfoPanelZ);

    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    // The clock ticks once a second, so a decided match closes on the next tick, up to about a
    // second after the deciding star.
    scheduler->schedule([this](float dt) { processTimers(dt); }, this, 1.0f, false, kClockKey);
    scheduler->schedule([this](float dt) { updateStarHint(dt); }, this, kHintInterval, false, kHintKey);
    // Settles the arrow at once instead of leaving it as the layout drew it until the first tick.
    updateStarHint(0.0f);
}

std::string LevelMediator::getEnemyName() const {
    return _nameEnemy ? _nameEnemy->getString() : std::string();
}

// The callbacks capture this, so they are unscheduled first. Clearing the opponent's world data
// makes isOnline false from here on, and the next level screen counts as training unless a new
// opponent is set. The game layer pointer is dropped last, after closeLevelScreen has used it.
void LevelMediator::onRemove() {
    engine::Director::getInstance()->getScheduler()->unscheduleAllForTarget(this);
    if (_levelData) _levelData->setEnemyWorldData(nullptr);
    if (_exitButton) _exitButton.removeAllEventsListeners();
    closeLevelScreen(_content, _gameLayer, _session->getInput());
    _gameLayer = nullptr;
}

std::vector<const char*> LevelMediator::listNotificationInterests() {
    return {LevelNotes::kAddPlayerScore,
            MatchNotes::kAddEnemyScore,
            ScreenNotes::kStartWorker,
            MatchNotes::kCreateEnemyStar,
            OnlineNotes::kUserDisconnect,
            ScreenNotes::kSetLevelFinished,
            LevelNotes::kUpdateStarHint,
            LevelNotes::kRemoveJoystic,
            ScreenNotes::kKeyPress,
            ScreenNotes::kUpdateFirstPosition,
            ScreenNotes::kUpdateJoystickRotation,
            ScreenNotes::kUpdateLevelData,
            ScreenNotes::kTimeIsUp,
            ScreenNotes::kStayInMatch};
}

void LevelMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    // Both casts give null when the body is absent or of another type, so the branches below test
    // them before use.
    auto* point = dynamic_cast<Utils::V2*>(n->getBody());
    auto* text = dynamic_cast<engine::String*>(n->getBody());
    if (name == LevelNotes::kAddPlayerScore) {
        // The counter is raised first, so the session is told the new score: the first star
        // reports 1.
        addScorePlayer();
        _session->heroScored(_scorePlayer);
    } else if (name == MatchNotes::kAddEnemyScore) {
        addScoreEnemy();
    } else if (name == ScreenNotes::kStartWorker) {
        // A match cannot start without its game layer.
        if (_gameLayer) _session->start();
    } else if (name == MatchNotes::kCreateEnemyStar) {
        // The session gets the offered star along with the enemy's score so far, which this
        // notification does not change.
        if (text) _session->enemyStarOffered(text->getString(), _scoreEnemy);
    } else if (name == OnlineNotes::kUserDisconnect) {
        // A closed match keeps its card (it was paid and sent before); a running one cannot count without
        // the server: it ends, and the player is told why instead of finding the menu without a word.
        if (isOnline() && !_finished) {
            const engine::Size visible = engine::Director::getInstance()->getVisibleSize();
            const Vec2 origin = engine::Director::getInstance()->getVisibleOrigin();
            BubbleWidget::create(Vec2{origin.x + visible.width * 0.5f, origin.y + visible.height * 0.5f},
                                 TextUtil::getInstance()->makeText("ZRK,err,match_cut"));
            send(ScreenNotes::kGoToMainMenu);
        }
    } else if (name == ScreenNotes::kSetLevelFinished) {
        finishEffects();
    } else if (name == LevelNotes::kUpdateStarHint) {
        // Only stores the position, in the game layer node's coordinates; the next updateStarHint
        // tick moves the arrow. A position of (0,0) means no star to point at.
        if (point) _starHint = Vec2{point->x, point->y};
    } else if (name == LevelNotes::kRemoveJoystic) {
        _joystick.clear();
    } else if (name == ScreenNotes::kKeyPress) {
        auto* key = dynamic_cast<engine::Integer*>(n->getBody());
        if (key && key->getValue() == kBackKey) askToLeave();
    } else if (name == ScreenNotes::kStayInMatch) {
        if (_gameLayer) _gameLayer->setPaused(false);
    }
}

bool LevelMediator::isAskingToLeave() const {
    // The popup command puts each popup into the screen's popup panel under its id.
    engine::Node* panel = _content ? Utils::findNode(_content, "popupPanel") : nullptr;
    return panel && panel->getChildByTag(ScreenNotes::kLeaveMatchPopup);
}

// Serves both the exit button and the back key. The match pauses only if the popup really opened:
// kStayInMatch is what resumes it here, and without a question on screen the player would have no
// way to answer.
void LevelMediator::askToLeave() {
    // A closed match has nothing to lose: its card (or the way to the menu) is left at once.
    if (_finished) {
        send(ScreenNotes::kGoToMainMenu);
        return;
    }
    // Asked already: the question answers the back key itself (it stays).
    if (isAskingToLeave()) return;
    // Lets go of the controls before the pause, since touches are ignored while the match waits
    // and the release of a held finger would not reach the joystick.
    _joystick.clear();
    send(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kLeaveMatchPopup));
    // The match waits for the answer: the world, both racers and the match clock stand still.
    if (_gameLayer && isAskingToLeave()) _gameLayer->setPaused(true);
}

void LevelMediator::addContentNode(engine::Node* node) {
    if (_content && node) _content->addChild(node);
}

// Removes direct children of the content only; a node that hangs elsewhere is left alone.
void LevelMediator::removeNode(engine::Node* node) {
    if (_content && node && node->getParent() == _content) node->removeFromParentAndCleanup(true);
}

void LevelMediator::removeNodeByTag(int tag) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByTag(tag)) node->removeFromParentAndCleanup(true);
}

void LevelMediator::removeNodeByName(const std::string& name) {
    if (!_content) return;
    if (engine::Node* node = _content->getChildByName(name)) node->removeFromParentAndCleanup(true);
}

// Asked afresh on each call, so the answer changes as soon as the level data's opponent is set or
// cleared.
bool LevelMediator::isOnline() const {
    return _levelData && _levelData->getEnemyWorldData();
}

// In seconds, as the session counts them; closeMatch multiplies by 1000 where it needs
// milliseconds.
float LevelMediator::getMatchTime() const {
    return _session->getMatchTime();
}

void LevelMediator::setScoreText() {
    if (_scoreText) _scoreText->setString(std::to_string(_scorePlayer) + "-" + std::to_string(_scoreEnemy));
}

void LevelMediator::addScorePlayer() {
    ++_scorePlayer;
    setScoreText();
    // Tests for equality, so points beyond the winning score do not move the finish time. _winner
    // is set only while it is 0: if the enemy reached the score first and the clock has not ticked
    // yet, the enemy stays the winner.
    if (_scorePlayer == kWinningScore) {
        _finishTime = getMatchTime();
        if (_winner == 0) _winner = 1;
    }
}

void LevelMediator::addScoreEnemy() {
    ++_scoreEnemy;
    setScoreText();
    if (_scoreEnemy == kWinningScore) {
        _finishTime = getMatchTime();
        if (_winner == 0) _winner = 2;
    }
}

// Runs once a second and is where a match gets closed. The player's winning score is tested before
// the enemy's, so when both stand at it the run is saved as in a win, while _winner still names
// the side that got there first.
void LevelMediator::processTimers(float) {
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    if (_finished) {
        scheduler->unschedule(kClockKey, this);
        scheduler->unschedule(kHintKey, this);
        return;
    }
    // The elapsed time is cut to whole seconds, so 12.9 counts as 12. The match closes when the
    // rest falls below 0, which means the last shown value, zero, stays for a full second.
    const int secondsLeft = kMatchSeconds - static_cast<int>(getMatchTime());
    if (secondsLeft < 0 || _scorePlayer == kWinningScore) {
        closeMatch(true);
    } else if (_scoreEnemy == kWinningScore) {
        closeMatch(false);
    } else if (_timeText) {
        _timeText->setString(Utils::intToTime(secondsLeft));
    }
}

// Closes the match once, in a fixed order: controls and ropes, the run, the pay, then the flag,
// the timers and the result popup. saveRun is true when the player reached the winning score or
// time ran out, even if the enemy was ahead by then, and false when the enemy reached it first.
void LevelMediator::closeMatch(bool saveRun) {
    _joystick.clear();
    // The block limits the lock to the two rope removals; it is released before the session is
    // finished.
    if (_gameLayer) {
        // The replay may be moving the enemy on the worker thread right now.
        std::lock_guard<GameLayer::WorldLock> lock(_gameLayer->getWorldLock());
        if (_gameLayer->getHero()) _gameLayer->getHero()->destroyRope();
        if (_gameLayer->getEnemy()) _gameLayer->getEnemy()->destroyRope();
    }
    // time is taken from the moment a side reached the winning score and goes into the sent run
    // and the result. closedMs is the moment of closing and goes into the replay. With a finish at
    // 61.25 s and the tick at 62 s they are 61250 and 62000.
    const int time = static_cast<int>(_finishTime * 1000.0f);
    // Read once, so that the sending and the isTraining flag at the end agree.
    const bool online = isOnline();
    const int closedMs = static_cast<int>(getMatchTime() * 1000.0f);
    // The match as it went, to watch again from the menu (the runs are those of this match).
    auto keep = [this, closedMs](const std::string& run) {
        if (!_levelData) return;
        MatchReplay match;
        match.level = _levelId;
        match.ownRun = run;
        match.opponentRun = _session->getOpponent();
        match.playerName = _namePlayer ? _namePlayer->getString() : std::string();
        match.opponentName = getEnemyName();
        match.scorePlayer = _scorePlayer;
        match.scoreEnemy = _scoreEnemy;
        match.timeMs = closedMs;
        _levelData->saveLastMatch(match);
    };
    auto sendRun = [this, time](const std::string& run) {
        engine::Dictionary* body = engine::Dictionary::create();
        body->setObject(engine::Integer::create(_levelId), "level");
        body->setObject(engine::Integer::create(_scorePlayer), "score");
        body->setObject(engine::Integer::create(time), "time");
        body->setObject(engine::String::create(run), "worldDataJson");
        send("1102", body);
    };
    if (saveRun) {
        // The session's recorded run as text. This one string feeds the replay, the server message
        // and the local stamp, so finish is called once in each branch.
        const std::string run = _session->finish();
        keep(run);
        if (online) sendRun(run);
        if (_levelData) {
            StampData* data = StampData::create();
            data->fromJsonText(run);
            _levelData->setEnemyStampData(data);
            // Online or in training, a faster finish becomes the personal best the next training races.
            _levelData->keepIfBest(data, _levelId);
        }
        // Only a match that ran out of time gets here without a winner. 2-1 gives 1, while an
        // equal score such as 1-1 gives 2: a draw counts for the opponent. It must be settled
        // before pay, which reads _winner.
        if (_winner == 0) _winner = _scorePlayer > _scoreEnemy ? 1 : 2;
        // Called in training too: there the gold and rating steps return at once, and only the
        // profile update is sent.
        pay();
    } else if (online) {
        // The opponent reached 3 first: the run up to then still counts online (the server checks it against
        // the opponent it handed out and applies the loss and the points' gold and rings); it is nobody's
        // opponent and no local run.
        const std::string run = _session->finish();
        keep(run);
        sendRun(run);
        pay();
    } else {
        // A lost training is kept for the replay alone: nothing is sent, paid or compared with the
        // best run.
        keep(_session->finish());
    }

    // Set before the popups are touched, so a back key from now on leads straight to the menu
    // instead of asking.
    _finished = true;
    // The result answers a question still open about leaving.
    if (isAskingToLeave()) send(ScreenNotes::kCloseAllPopupMenu);
    engine::Scheduler* scheduler = engine::Director::getInstance()->getScheduler();
    scheduler->unschedule(kClockKey, this);
    scheduler->unschedule(kHintKey, this);
    // The scheduled update has just stopped, so the arrow is cleared and hidden by hand; otherwise
    // it would stay at its last place.
    _starHint = Vec2{};
    updateStarHint(0.0f);

    // Must follow the closing of all popups above, which would take the result card away as well.
    // The card is opened before its figures are sent, so that it exists when they arrive.
    send(ScreenNotes::kRunPopupMenu, engine::Integer::create(ScreenNotes::kResultPopup));
    engine::Dictionary* result = engine::Dictionary::create();
    result->setObject(engine::Integer::create(_levelId), "level");
    result->setObject(engine::Integer::create(_scoreEnemy), "scoreEnemy");
    result->setObject(engine::Integer::create(_scorePlayer), "scorePlayer");
    result->setObject(engine::Integer::create(time), "time");
    result->setObject(engine::Integer::create(_winner), "winner");
    result->setObject(engine::Bool::create(!online), "isTraining");
    send(ScreenNotes::kSetLevelWinner, result);
}

int LevelMediator::getDeltaRating(int level, bool won) {
    return won ? MatchRules::kWinRating : MatchRules::lossRating(level);
}

int LevelMediator::getDeltaMoney(int score, bool won, bool doubled) {
    return MatchRules::matchGold(score, won, doubled);
}

LevelMediator::Earned LevelMediator::profileFigures() const {
    Earned figures;
    if (UserData* profile = _userData ? _userData->getUserData() : nullptr) {
        figures.rating = profile->getRating();
        figures.gold = profile->getMoney();
        figures.rings = profile->getRings(_levelId);
    }
    return figures;
}

// The figures are noted before anything is added, since getEarned subtracts them later. The
// profile is sent last, so that it carries gold, rings and rating together.
void LevelMediator::pay() {
    if (isOnline() && _userData && _userData->getUserData()) {
        _before = profileFigures();
        _paid = true;
    }
    updateMoney();
    updateRating();
    if (_userData) _userData->sendUpdate();
}

// Compares the profile as it is at the time of the call with the figures noted by pay: a rating of
// 100 before and 112 now gives 12. After a loss the rating figure can be negative. Without a paid
// online match it returns the default figures.
LevelMediator::Earned LevelMediator::getEarned() const {
    if (!_paid) return {};
    const Earned now = profileFigures();
    return {now.rating - _before.rating, now.gold - _before.gold, now.rings - _before.rings};
}

void LevelMediator::updateRating() {
    if (!isOnline() || !_userData || !_userData->getUserData()) return;
    const int rating = _userData->getUserData()->getRating();
    if (_winner == 1) {
        // The gain depends on the level and on the rating held before the match, which is why the
        // rating is read first.
        _userData->addRating(MatchRules::winRating(_levelId, rating));
    } else if (_winner == 2) {
        _userData->addRating(MatchRules::lossRating(_levelId));
    } else {
        _userData->addRating(MatchRules::kSmallRating);
    }
}

void LevelMediator::updateMoney() {
    if (!isOnline() || !_userData) return;
    // The gold follows the player's own score, whether the match was won, and the doubling held in
    // the profile.
    _userData->addMoney(getDeltaMoney(_scorePlayer, _winner == 1, _userData->getDoubleValue()));
    // Rings are added only while isRingsEnough denies it for this level; the number added is the
    // player's score.
    if (!_userData->isRingsEnough(_levelId, 0)) _userData->addRings(_levelId, _scorePlayer);
}

void LevelMediator::finishEffects() {
    if (_gameLayer) {
        for (const char* image : {"finishRing", "finishRingPart"}) {
            RUBEImageInfo* info = _gameLayer->getInfoByName(image);
            // Not every level needs to have these images, so a missing one is passed over and the
            // next is tried.
            if (!info || !info->sprite) continue;
            if (engine::Node* animation = info->sprite->getChildByName("animation"))
                animation->stopAllActions();
        }
    }
    if (_controlPanel) _controlPanel->runAction(engine::FadeOut::create(kFadeSeconds));
    if (_infoPanel) _infoPanel->runAction(engine::FadeOut::create(kFadeSeconds));
    if (_gameLayer && _gameLayer->getDrawNode())
        _gameLayer->getDrawNode()->runAction(engine::FadeOut::create(kFadeSeconds));
    // The effects are sought among the direct children of imgBack only; particle systems nested
    // deeper keep running.
    if (_gameLayerNode) {
        if (engine::Node* back = _gameLayerNode->getChildByName("imgBack")) {
            for (engine::Node* child : back->getChildren()) {
                auto* particles = dynamic_cast<engine::ParticleSystem*>(child);
                if (particles && particles->isActive()) particles->stopSystem();
            }
        }
    }
}

void LevelMediator::onControlTouch(int phase, const Vec2& world) {
    // A touch while the match waits (the question about leaving) is no control of the racer.
    if (_gameLayer && _gameLayer->isPaused()) return;
    _joystick.touch(phase, world);
}

// Points an arrow at a star outside the control panel. The star and the hero are brought into the
// panel's coordinates, and the arrow goes where the line between them crosses the panel's edge. It
// is hidden when there is no star or the star is already inside the panel.
void LevelMediator::updateStarHint(float) {
    if (!_hint) return;
    auto hide = [this] {
        _hint->setVisible(false);
        _hint->setPosition(Vec2{});
        _hint->setRotation(0.0f);
    };
    if (_starHint.x == 0.0f && _starHint.y == 0.0f) return hide();
    if (!_controlPanel || !_gameLayerNode) return hide();
    // Goes through world space, because the star is given in the game layer node's coordinates
    // while the arrow lives in the panel's.
    const Vec2 star = _controlPanel->convertToNodeSpace(_gameLayerNode->convertToWorldSpace(_starHint));
    const engine::Size size = _controlPanel->getContentSize();
    if (star.x >= 0.0f && star.x <= size.width && star.y >= 0.0f && star.y <= size.height) return hide();
    // Stays at the panel's origin when there is no hero body to start the line from.
    Vec2 hero;
    if (_gameLayer && _gameLayer->getHero() && _gameLayer->getHero()->getBody()) {
        const Vec2 screen = _gameLayer->worldToScreen(_gameLayer->getHero()->getBody()->GetPosition());
        hero = _controlPanel->convertToNodeSpace(_gameLayerNode->convertToWorldSpace(screen));
    }
    const float w = size.width, h = size.height;
    // The edges x = 0, y = 0, x = w and y = h, each drawn one unit past the corners so that a line
    // through a corner still meets one.
    const Vec2 edges[4][2] = {{{0.0f, -1.0f}, {0.0f, h + 1.0f}},
                              {{-1.0f, 0.0f}, {w + 1.0f, 0.0f}},
                              {{w, -1.0f}, {w, h + 1.0f}},
                              {{-1.0f, h}, {w + 1.0f, h}}};
    Vec2 position;
    // The first edge met wins. In a panel of 800 by 400, with the hero at (400,200) and the star
    // at (1200,200), x = 0 lies behind, y = 0 is parallel, and x = 800 is met halfway, which puts
    // the arrow at (800,200).
    for (const auto& edge : edges) {
        if (segmentsMeet(hero, star, edge[0], edge[1])) {
            position = linesCross(hero, star, edge[0], edge[1]);
            break;
        }
    }
    const float angle = std::atan2(star.y - hero.y, star.x - hero.x);
    // (0,0) stands for no edge met, and then the arrow is not switched on.
    if (position.x != 0.0f || position.y != 0.0f) _hint->setVisible(true);
    _hint->setPosition(position);
    // The sign is turned for the node's rotation: a star straight along the positive y axis has an
    // angle of 90 degrees and sets -90.
    _hint->setRotation(-angle * kRadToDeg);
}
