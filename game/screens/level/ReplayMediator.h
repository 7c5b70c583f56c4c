#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/core/Mediator.h"
#include "game/match/MatchReplay.h"
#include "game/screens/widgets/SpriteButton.h"

class GameLayer;
class MatchSession;
namespace engine {
class Node;
namespace ui {
class Text;
}  // namespace ui
}  // namespace engine

// Watching a run again: the level's layout and world as in a match, both racers moved by their recorded
// runs (the player's own, brought back to the player's side, and the opponent's of that match, if any), the
// camera on the player's racer, the score and clock as they went, and no controls: the back key or the exit
// button leaves for the menu, and so does the end of the run. Create with new (autoreleased; the facade
// keeps it). Main thread.
class ReplayMediator : public Mediator {
public:
    static const char* NAME() { return "ReplayMediator"; }
    // Seconds the last frame of the run stays before the menu.
    static constexpr float kEndPause = 1.5f;

    explicit ReplayMediator(MatchReplay replay);
    ~ReplayMediator() override;

    void onRegister() override;
    void onRemove() override;
    engine::Node* getContent() override { return _content; }
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Starts both runs at match time 0.
    void start();
    // Every second: the clock, and the end of the run.
    void tick(float dt);

    const MatchReplay& getReplay() const { return _replay; }
    int getPlayerScore() const { return _scorePlayer; }
    int getEnemyScore() const { return _scoreEnemy; }
    bool isOver() const { return _over; }
    GameLayer* getGameLayer() const { return _gameLayer; }
    MatchSession& getSession() const { return *_session; }
    // The line that says a replay is shown (borrowed).
    engine::ui::Text* getCaption() const { return _caption; }

private:
    void leave();
    void setScoreText();
    engine::ui::Text* findText(engine::Node* root, const std::string& name) const;

    MatchReplay _replay;
    std::unique_ptr<MatchSession> _session;
    engine::Node* _content = nullptr;
    GameLayer* _gameLayer = nullptr;
    engine::ui::Text* _scoreText = nullptr;
    engine::ui::Text* _timeText = nullptr;
    engine::ui::Text* _caption = nullptr;
    SpriteButton _exitButton;
    int _scorePlayer = 0;
    int _scoreEnemy = 0;
    bool _over = false;
    bool _left = false;
};
