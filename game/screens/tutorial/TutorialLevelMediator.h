#pragma once

#include <box2d/b2_math.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Math.h"
#include "game/core/Mediator.h"
#include "game/screens/widgets/TouchJoystick.h"

class MatchSession;
class TutorialLayer;
namespace engine {
class Node;
namespace ui {
class Text;
class Widget;
}  // namespace ui
}  // namespace engine

// The game tutorial: "level_999.csb" around the practice level (TutorialLayer), leading a new player through
// a fixed row of tasks with a text bubble, a touch hint and a bouncing arrow, and the same touch joystick as
// a match. Scoring in the finish ring ends it: the bubble says well done, and a moment later (or at a touch)
// "go_to_main_menu". The back key asks whether to skip it (the practice level paused while asked); skipping
// marks the tutorial seen, as the end of the tour does, and goes to the main menu. Create with new (autoreleased; the
// facade keeps it). Main thread only.
class TutorialLevelMediator : public Mediator {
public:
    // Registry key.
    static const char* NAME() { return "TutorialLevelMediator"; }

    // The tasks, in the order they are taught.
    enum Task : int {
        ShootRope = 0,    // touch: a rope is created
        Swing = 1,        // hold: the swing carries the hero up the right side
        LetGo = 2,        // the level waits for the finger to lift
        FlyToTarget = 3,  // the hero is thrown until "target_1" is its closest anchor
        TouchAgain = 4,   // the level waits for a touch, then for a drag that pushes
        GrabStar = 5,     // the arrow points at the star
        ReachFinish = 6,  // the arrow points at the finish ring; scoring ends the tutorial
    };

    TutorialLevelMediator();
    ~TutorialLevelMediator() override;

    void onRegister() override;
    void onRemove() override;
    // The loaded layout (borrowed).
    engine::Node* getContent() override { return _content; }
    std::vector<const char*> listNotificationInterests() override;
    void handleNotification(Notification* notification) override;

    // Enters `task` (see the table in Task) and shows its text.
    void setCurrentTask(Task task);
    // Enters the task after the current one, never beyond ReachFinish.
    void nextTask();
    Task getCurrentTask() const { return _task; }

    // Puts `text` into the bubble: wrapped to the bubble's width less 20, the bubble 20 higher than the text.
    void setText(const std::string& text);
    // Shows the arrow at `point` of the game area's parent (x kept inside its width), turned by `angle`
    // degrees, its actions stopped.
    void setHint(const engine::Vec2& point, float angle);
    // The same at a point of the practice level's world.
    void setHint(const b2Vec2& worldPoint, float angle);
    // The same at `node`'s position.
    void setHint(engine::Node* node, float angle);
    // Per frame: whether the swing (task 1) or the throw (task 3) is done.
    void update(float dt);
    // Whether the lesson is over (the closing words are shown).
    bool isFinished() const { return _finished; }
    // The back key: opens the skip question and pauses the practice level (once the lesson is over, leaves).
    void askToSkip();
    // Whether the skip question stands.
    bool isAskingToSkip() const;
    // One touch phase on the control panel (`world` in world points): the joystick's, and the tasks that wait
    // for a touch or for the finger to lift.
    void onControlTouch(int phase, const engine::Vec2& world);

    // The session the practice world reports to (its input state).
    MatchSession& getSession() const { return *_session; }
    // Borrowed; null before registration or when the layout lacks them.
    TutorialLayer* getTutorialLayer() const { return _layer; }
    engine::Node* getJoystick() const { return _joystick.getNode(); }
    engine::Node* getStick() const { return _joystick.getStick(); }
    engine::Node* getControlPanel() const { return _controlPanel; }
    engine::Node* getBubble() const { return _bubble; }
    engine::ui::Text* getBubbleText() const { return _bubbleText; }
    engine::Node* getHint() const { return _hint; }
    engine::Node* getTouchHint() const { return _touchHint; }
    bool isStickAnimated() const { return _joystick.isStickAnimated(); }

private:
    // The practice level is played alone: the racer, star, portals and pedestal of the mirrored half, which
    // the level file holds like every level, are not shown.
    void hideOpponentSide();
    // Starts the bounce of the arrow: up 30 and back, 0.5 s each way, forever.
    void bounceHint();
    // The finish reached: the closing words in the bubble, then leave() after a moment.
    void finish();
    // Sends "go_to_main_menu", once.
    void leave();
    // The tutorial counts as seen (stored), then leave().
    void skip();

    engine::Node* _content = nullptr;
    engine::Node* _gameArea = nullptr;
    TouchJoystick _joystick;
    engine::Node* _controlPanel = nullptr;
    engine::Node* _background = nullptr;
    // The practice world's input state (no run is recorded).
    std::unique_ptr<MatchSession> _session;
    TutorialLayer* _layer = nullptr;
    engine::Node* _bubble = nullptr;
    engine::ui::Text* _bubbleText = nullptr;
    engine::Node* _hint = nullptr;
    engine::Node* _touchHint = nullptr;
    Task _task = ShootRope;
    bool _finished = false;
    // "go_to_main_menu" has been sent.
    bool _left = false;
    // A touch began in the push task: a drag within it passes the task.
    bool _pushArmed = false;
    // Whether the practice level was paused by its task when the skip question paused it.
    bool _pausedBeforeAsking = false;
};
