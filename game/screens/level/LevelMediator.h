#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/core/Mediator.h"
#include "game/match/MatchReplay.h"
#include "game/match/MatchSession.h"
#include "game/screens/widgets/SpriteButton.h"
#include "game/screens/widgets/TouchJoystick.h"

class GameLayer;
class LevelDataProxy;
class SettingsProxy;
class StampData;
class UserDataProxy;
namespace engine {
class Node;
class String;
namespace ui {
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

// The screen of one match: loads "level_<N>.csb", builds the heads-up display (score, clock, both players,
// joystick, exit button) around the level world, plays it in a match session of its own (which records the
// hero's run), keeps the score and the 180-second clock, decides the winner, pays rating, gold and rings,
// sends the finished run to the server and opens the result popup. Create with new (autoreleased; the
// facade keeps it). Main thread.
class LevelMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "LevelMediator"; }
    // Points that win a match; seconds on the match clock.
    static constexpr int kWinningScore = MatchSession::kWinningScore;
    static constexpr int kMatchSeconds = 180;

    LevelMediator();
    ~LevelMediator() override;

    // Set before registration: the level to play.
    void setLevelId(int levelId) { _levelId = levelId; }
    int getLevelId() const { return _levelId; }
    // The opponent's run, as JSON text or as a run object (borrowed); handed to the match session.
    void setEnemyStamp(engine::String* text);
    void setEnemyStamp(StampData* run);
    // The hero's boosts for this match.
    void setHeroConfig(bool magnet, bool funnel, bool catapult);

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Adds / removes (with clean-up) children of the content node.
    void addContentNode(engine::Node* node);
    void removeNode(engine::Node* node);
    void removeNodeByTag(int tag);
    void removeNodeByName(const std::string& name);

    // One point to the player / the enemy; the first side to reach 3 sets the finish time and the winner.
    void addScorePlayer();
    void addScoreEnemy();
    // The match clock, every second: closes the match at 3 points or when the time is up.
    void processTimers(float dt);
    // Rating change of a match on `level`: +30 for a win, the level's penalty for a loss.
    static int getDeltaRating(int level, bool won);
    // The opponent's name as the info panel shows it (the result card names the opponent the same way).
    std::string getEnemyName() const;
    // Gold of a match: 10 per point plus 50 for a win, doubled with the double-value flag.
    static int getDeltaMoney(int score, bool won, bool doubled);
    // Online matches only: the rating and the gold and rings of the match just closed.
    void updateRating();
    void updateMoney();

    // The exit button and the back key: a running match first asks whether to leave (the leave-match popup)
    // and waits paused for the answer ("stay_in_match" resumes it); a closed one leaves for the main menu at
    // once.
    void askToLeave();
    // True while the leave-match question is open.
    bool isAskingToLeave() const;

    // Places the hint arrow on the screen edge towards the current star, or hides it.
    void updateStarHint(float dt);
    // One touch phase on the control panel (`world` in world points), handed to the joystick.
    void onControlTouch(int phase, const engine::Vec2& world);

    int getPlayerScore() const { return _scorePlayer; }
    int getEnemyScore() const { return _scoreEnemy; }
    // 0 undecided, 1 player, 2 enemy.
    int getWinner() const { return _winner; }
    float getFinishTime() const { return _finishTime; }
    // What the closed match earned as the profile records it now: the profile's rating, gold and this level's
    // rings less what it held when the match closed. The server's answer to the match replaces the profile,
    // so after it these are the server's figures. All 0 in training and before the match closed.
    struct Earned {
        int rating = 0;
        int gold = 0;
        int rings = 0;
    };
    Earned getEarned() const;
    bool isFinished() const { return _finished; }
    // True when the opponent came from the server.
    bool isOnline() const;
    // Borrowed; null before registration or when the level did not load.
    GameLayer* getGameLayer() const { return _gameLayer; }
    // The match this screen plays (its input state, its stamp worker).
    MatchSession& getSession() const { return *_session; }
    engine::Node* getHintArrow() const { return _hint; }
    engine::Node* getJoystick() const { return _joystick.getNode(); }
    engine::Node* getControlPanel() const { return _controlPanel; }

protected:
    // Seconds of match time (the match session's clock).
    virtual float getMatchTime() const;

private:
    void closeMatch(bool saveRun);
    // Notes the profile's figures, pays the match (online) and sends the profile to the server.
    void pay();
    Earned profileFigures() const;
    void finishEffects();
    void setScoreText();
    engine::ui::Text* findText(engine::Node* root, const std::string& name) const;

    std::unique_ptr<MatchSession> _session;
    LevelDataProxy* _levelData = nullptr;
    UserDataProxy* _userData = nullptr;
    SettingsProxy* _settings = nullptr;
    engine::Node* _content = nullptr;
    engine::Node* _gameLayerNode = nullptr;
    TouchJoystick _joystick;
    engine::Node* _controlPanel = nullptr;
    engine::Node* _infoPanel = nullptr;
    SpriteButton _exitButton;
    engine::ui::Text* _scoreText = nullptr;
    engine::ui::Text* _timeText = nullptr;
    engine::ui::Text* _namePlayer = nullptr;
    engine::ui::Text* _nameEnemy = nullptr;
    engine::ui::Text* _ratingPlayer = nullptr;
    engine::ui::Text* _ratingEnemy = nullptr;
    engine::Node* _hint = nullptr;
    int _levelId = 0;
    GameLayer* _gameLayer = nullptr;
    int _scorePlayer = 0;
    int _scoreEnemy = 0;
    int _winner = 0;
    // The profile's figures when the match closed (online only).
    Earned _before;
    bool _paid = false;
    float _finishTime = static_cast<float>(kMatchSeconds);
    bool _finished = false;
    engine::Vec2 _starHint;
};
