/*
 * Runs the practice level as a chain of tasks, one at a time. Registration loads the layout, joins
 * the joystick and the level layer through a shared session and enters the first task.
 * Notifications, touches and the frame step then test whether the current task is fulfilled. A
 * lost rope or a reset hero can send the lesson back to an earlier task. The lesson ends by
 * finishing or by skipping, and both paths meet in one exit that works once.
 */
#include "game/screens/tutorial/TutorialLevelMediator.h"

#include <box2d/box2d.h>

#include <algorithm>

#include "engine/action/CallFunc.h"
#include "engine/action/DelayTime.h"
#include "engine/action/FadeTo.h"
#include "engine/action/MoveBy.h"
#include "engine/action/Repeat.h"
#include "engine/action/RotateBy.h"
#include "engine/action/Sequence.h"
#include "engine/app/Director.h"
#include "engine/app/Scheduler.h"
#include "engine/base/Values.h"
#include "engine/scene/DrawNode.h"
#include "engine/scene/ParticleSystem.h"
#include "engine/scene/Sprite.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutHelper.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Text.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/level/Input.h"
#include "game/level/LevelNotes.h"
#include "game/level/RUBEImageInfo.h"
#include "game/level/Star.h"
#include "game/level/Target.h"
#include "game/level/TutorialHero.h"
#include "game/level/TutorialLayer.h"
#include "game/match/MatchSession.h"
#include "game/online/FacebookProxy.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/level/LevelScreen.h"
#include "game/text/TextUtil.h"
#include "game/util/Utils.h"

using engine::Vec2;

namespace {

constexpr const char* kLayout = "level_999.csb";
// The task's enum value is appended to this key, so the texts depend on the order of the enum.
constexpr const char* kTaskTextKey = "ZRK,game_tutor,";
constexpr const char* kThrowTarget = "target_1";
constexpr const char* kStar = "star_0_A";
// The swing is done right of this x (world metres), moving up faster than kSwingSpeed.
constexpr float kSwingX = -0.7f;
constexpr float kSwingSpeed = 2.0f;
// The slack the rope gets at the start of the swing, so the hero drops into it.
constexpr float kSwingRope = 1.5769f;
constexpr float kTextPadding = 20.0f;
constexpr int kHintZ = 1000;
constexpr float kHintAngle = 90.0f;
constexpr float kBounce = 30.0f;
constexpr float kBounceSeconds = 0.5f;
constexpr float kStarDelay = 0.5f;
constexpr float kStickSwing = 20.0f;
constexpr float kFadeSeconds = 0.5f;
// The closing words stay this long before the menu (a touch leaves sooner).
constexpr float kWellDoneSeconds = 2.5f;
constexpr const char* kWellDoneKey = "ZRK,game_tutor,done";
constexpr int kBackKey = 6;

}  // namespace

TutorialLevelMediator::TutorialLevelMediator() : Mediator(NAME()), _session(std::make_unique<MatchSession>()) {}

TutorialLevelMediator::~TutorialLevelMediator() {
    if (_content) _content->release();
}

void TutorialLevelMediator::onRegister() {
    _content = engine::ui::LayoutLoader::createNode(kLayout);
    if (!_content) _content = engine::Node::create();
    _content->retain();
    _controlPanel = Utils::findNode(_content, "controlPanel");
    _gameArea = Utils::findNode(_content, "gameLayer");
    _bubble = Utils::findNode(_content, "imageBubble");
    _bubbleText = _bubble ? dynamic_cast<engine::ui::Text*>(_bubble->getChildByName("labelText")) : nullptr;
    _hint = Utils::findNode(_content, "hint");
    _touchHint = Utils::findNode(_content, "touchHint");
    _background = Utils::findNode(_content, "imgBack");

    // The joystick gets the session's input, and the layer below is created on the same session;
    // that is the link between the touches and the level.
    _joystick.attach(_controlPanel, Utils::findNode(_content, "joystick"), &_session->getInput());
    Utils::doLayout(_content);

    TouchJoystick::listen(_content, [this](int phase, const Vec2& world) { onControlTouch(phase, world); });

    if (_gameArea) _layer = TutorialLayer::create(_gameArea, _session.get());
    if (_layer) {
        _layer->setHeroConfig(false, false, false);
        hideOpponentSide();
        // The practice level is one still screen: the layout puts it back where the level world's first
        // view (which centres the hero in a match) moved it.
        Utils::doLayout(_content);
    }
    setCurrentTask(ShootRope);
    _joystick.setStickAnimated(false);
    if (_hint) _hint->setLocalZOrder(kHintZ);

    if (engine::ui::ActionTimeline* timeline = engine::ui::LayoutLoader::createTimeline(kLayout)) {
        _content->runAction(timeline);
        timeline->play("touchHint", true);
    }
    engine::Director::getInstance()->getScheduler()->scheduleUpdate(this, 0, [this](float dt) { update(dt); });
}

void TutorialLevelMediator::onRemove() {
    engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    closeLevelScreen(_content, _layer, _session->getInput());
    _layer = nullptr;
}

std::vector<const char*> TutorialLevelMediator::listNotificationInterests() {
    return {ScreenNotes::kUpdateFirstPosition, ScreenNotes::kUpdateJoystickRotation, LevelNotes::kRemoveJoystic,
            LevelNotes::kAddPlayerScore,      LevelNotes::kRopeCreated,             LevelNotes::kRopeDestroyed,
            LevelNotes::kRopeLenthChanged,    LevelNotes::kHeroResetted,            LevelNotes::kStarGrabbed,
            ScreenNotes::kSetLevelFinished,   ScreenNotes::kKeyPress,               ScreenNotes::kSkipTutorial,
            ScreenNotes::kStayInTutorial};
}

void TutorialLevelMediator::handleNotification(Notification* n) {
    const std::string name = n->getName();
    if (name == LevelNotes::kRopeCreated) {
        if (_task == ShootRope) nextTask();
    } else if (name == LevelNotes::kRopeDestroyed) {
        // Losing the rope before or during the swing means shooting again. In the let-go task the
        // loss is the aim, and the touch handling moves the lesson on.
        if (_task == ShootRope || _task == Swing) setCurrentTask(ShootRope);
    } else if (name == LevelNotes::kHeroResetted) {
        // A reset from the swing up to the second touch repeats the swing, while a later one
        // returns to the star. If the star task then finds the head sprite tagged 1, it passes on
        // to the finish at once.
        if (_task >= Swing && _task <= TouchAgain)
            setCurrentTask(Swing);
        else if (_task >= GrabStar)
            setCurrentTask(GrabStar);
    } else if (name == LevelNotes::kStarGrabbed) {
        if (_task == GrabStar) nextTask();
    } else if (name == LevelNotes::kRemoveJoystic) {
        _joystick.clear();
    } else if (name == ScreenNotes::kSetLevelFinished) {
        if (_controlPanel) _controlPanel->runAction(engine::FadeOut::create(kFadeSeconds));
        if (_layer && _layer->getDrawNode())
            _layer->getDrawNode()->runAction(engine::FadeOut::create(kFadeSeconds));
        engine::Node* back = _gameArea && _gameArea->getParent()
                                 ? Utils::findNode(_gameArea->getParent(), "imgBack")
                                 : nullptr;
        if (back) {
            for (engine::Node* child : back->getChildren()) {
                auto* particles = dynamic_cast<engine::ParticleSystem*>(child);
                if (particles && particles->isActive()) particles->stopSystem();
            }
        }
    } else if (name == LevelNotes::kAddPlayerScore) {
        finish();
    } else if (name == ScreenNotes::kKeyPress) {
        auto* key = dynamic_cast<engine::Integer*>(n->getBody());
        if (key && key->getValue() == kBackKey) askToSkip();
    } else if (name == ScreenNotes::kSkipTutorial) {
        skip();
    } else if (name == ScreenNotes::kStayInTutorial) {
        // Gives back the pause the task had: in the let-go task the level was paused before the
        // question and stays so.
        if (_layer) _layer->setPaused(_pausedBeforeAsking);
    }
}

bool TutorialLevelMediator::isAskingToSkip() const {
    engine::Node* panel = _content ? Utils::findNode(_content, "popupPanel") : nullptr;
    return panel && panel->getChildByTag(ScreenNotes::kSkipTutorialPopup);
}

void TutorialLevelMediator::askToSkip() {
    if (_finished) {
        leave();
        return;
    }
    // Asked already: the question answers the back key itself (the tutorial goes on).
    if (_left || isAskingToSkip()) return;
    // Held input is dropped and the push disarmed, so a drag begun before the question cannot
    // complete the touch-again task after it.
    _joystick.clear();
    _pushArmed = false;
    Facade::getInstance()->sendNotification(ScreenNotes::kRunPopupMenu,
                                            engine::Integer::create(ScreenNotes::kSkipTutorialPopup));
    // The practice level waits for the answer; going on gives the task back its own pause.
    if (_layer && isAskingToSkip()) {
        _pausedBeforeAsking = _layer->isPaused();
        _layer->setPaused(true);
    }
}

void TutorialLevelMediator::skip() {
    if (_left) return;
    Facade* f = Facade::getInstance();
    // The tutorial does not come back at the next start (the tour stays in the settings' help).
    if (auto* settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME()))) {
        if (settings->getSettings()) settings->getSettings()->setTutorialSeen(true);
        settings->save();
    }
    if (auto* facebook = dynamic_cast<FacebookProxy*>(f->retrieveProxy(FacebookProxy::NAME())))
        facebook->sendEvent("game_tutorial_skipped");
    leave();
}

void TutorialLevelMediator::hideOpponentSide() {
    for (const auto& image : _layer->getImages()) {
        const std::string& name = image->name;
        // Names that start with "enemy", contain "Enemy" or end in "_B" count as the opponent's:
        // "star_0_B" is hidden and "star_0_A" stays. Only the sprites are hidden; the bodies are
        // not touched here.
        const bool opponent = name.rfind("enemy", 0) == 0 || name.find("Enemy") != std::string::npos ||
                              (name.size() > 2 && name.compare(name.size() - 2, 2, "_B") == 0);
        if (opponent && image->sprite) image->sprite->setVisible(false);
    }
}

void TutorialLevelMediator::finish() {
    if (_finished) return;
    // Set before the rope is destroyed: if that reports a lost rope, setCurrentTask() refuses to
    // change the task, and the closing words are not replaced.
    _finished = true;
    _joystick.clear();
    if (_layer && _layer->getHero() && _layer->getHero()->isOnRope()) _layer->getHero()->destroyRope();
    engine::Director::getInstance()->getScheduler()->unscheduleUpdate(this);
    Facade* f = Facade::getInstance();
    if (auto* facebook = dynamic_cast<FacebookProxy*>(f->retrieveProxy(FacebookProxy::NAME())))
        facebook->sendEvent("game_tutorial_finished");
    // The player hears that the lesson is over before the menu comes.
    if (_hint) {
        _hint->stopAllActions();
        _hint->setVisible(false);
    }
    if (_touchHint) _touchHint->setVisible(false);
    setText(TextUtil::getInstance()->makeText(kWellDoneKey));
    if (_bubble) _bubble->setVisible(true);
    if (_content) {
        // The delay runs on the content node, so leave() cancels it when a touch or the back key
        // comes first.
        _content->runAction(engine::Sequence::create(engine::DelayTime::create(kWellDoneSeconds),
                                                     engine::CallFunc::create([this] { leave(); })));
    }
}

void TutorialLevelMediator::leave() {
    if (_left) return;
    // Set before the notification goes out, so a repeated call during its handling returns at
    // once. The send is the last statement, and nothing of this object is used after it.
    _left = true;
    if (_content) _content->stopAllActions();
    Facade::getInstance()->sendNotification(ScreenNotes::kGoToMainMenu);
}

// Enters a task in two steps: what a former task may have changed is put back, then the switch
// applies what this one needs. A task whose aim is already met calls nextTask() from its case,
// which nests this method; nothing follows the switch, so the inner call's settings stand.
void TutorialLevelMediator::setCurrentTask(Task task) {
    if (_finished) return;
    _task = task;
    setText(TextUtil::getInstance()->makeText((kTaskTextKey + std::to_string(task)).c_str()));

    TutorialHero* hero = _layer ? _layer->getHero() : nullptr;
    if (_layer) _layer->setPaused(false);
    if (hero) {
        hero->setMoveLocked(false);
        hero->setRopeLock(TutorialHero::RopeFree);
    }

    if (_bubble) _bubble->setVisible(true);
    if (_hint) {
        _hint->setVisible(false);
        _hint->stopAllActions();
    }
    engine::Node* const upDown = _joystick.getRopeButtons();
    engine::Node* const stick = _joystick.getStick();
    for (const char* part : {"up", "down"}) {
        if (engine::Node* node = upDown ? upDown->getChildByName(part) : nullptr) {
            node->setOpacity(255);
            node->stopAllActions();
        }
    }

    const bool wasAnimated = _joystick.isStickAnimated();
    _joystick.setStickAnimated(false);
    if (stick) {
        stick->stopAllActions();
        stick->setAnchorPoint(Vec2{0.5f, 0.5f});
        stick->setRotation(0.0f);
        // The demonstration hung the stick above the ring: it comes back under the finger.
        if (wasAnimated && upDown) stick->setPosition(upDown->getPosition());
    }
    if (_touchHint) _touchHint->setVisible(false);

    switch (task) {
        case ShootRope:
            if (_touchHint) _touchHint->setVisible(true);
            break;
        case Swing:
            _joystick.setStickAnimated(true);
            if (stick && _joystick.getNode()) {
                // A pendulum hung 2.5 stick heights above the stick's foot: the stick swings about the
                // joystick's centre the way the hero swings on its rope.
                const engine::Size size = _joystick.getNode()->getContentSize();
                const float height = stick->getContentSize().height;
                stick->setAnchorPoint(Vec2{0.5f, 2.5f});
                // With a joystick 200 high and a stick 40 high the pivot is at 100 + 80 = 180. The
                // stick's foot hangs 2.5 × 40 = 100 below it, at 80, which puts the stick's middle
                // at 100, the joystick's centre.
                stick->setPosition(Vec2{size.width * 0.5f, size.height * 0.5f + 2.0f * height});
                // Half a second brings the stick from upright to 20 degrees; from there it swings
                // to -20 and back, one second each way. The endless part has no finish, so a
                // callback starts it as an action of its own once the first turn is done.
                stick->runAction(engine::Sequence::create(
                    engine::RotateTo::create(kBounceSeconds, kStickSwing),
                    engine::CallFunc::create([stick] {
                        stick->runAction(engine::RepeatForever::create(
                            engine::Sequence::create(engine::RotateTo::create(1.0f, -kStickSwing),
                                                     engine::RotateTo::create(1.0f, kStickSwing))));
                    })));
            }
            if (hero && hero->isOnRope()) hero->getRope().setMaxLength(kSwingRope);
            if (hero) hero->setRopeLock(TutorialHero::FixedLength);
            break;
        case LetGo:
            // The level stands still until the finger is lifted, which onControlTouch() turns into
            // the release. Without a rope there is nothing to let go of, so the task passes
            // straight on.
            if (_layer) _layer->setPaused(true);
            if (!hero || !hero->isOnRope()) nextTask();
            break;
        case FlyToTarget: {
            if (hero) hero->setRopeLock(TutorialHero::FixedLength);
            if (_bubble) _bubble->setVisible(false);
            Target* target = _layer ? _layer->getTarget(kThrowTarget) : nullptr;
            if (hero && hero->getBody() && target && target->getBody()) {
                // Twice the gap as a velocity covers it in half a second if nothing else acts on
                // the body. A target 1.5 m right and 2 m up gives (3, 4), a speed of 5 m/s. The
                // swing's own velocity is replaced, so the throw does not depend on how fast the
                // hero was moving.
                const b2Vec2 velocity = 2.0f * (target->getBody()->GetPosition() - hero->getBody()->GetPosition());
                hero->getBody()->SetLinearVelocity(velocity);
                if (velocity.x != 0.0f || velocity.y != 0.0f) hero->getBody()->SetAwake(true);
            }
            break;
        }
        case TouchAgain:
            if (_layer) _layer->setPaused(true);
            if (_touchHint) _touchHint->setVisible(true);
            break;
        case GrabStar: {
            if (!_layer) break;
            // Cancels a star still waiting from an earlier entry, so two quick resets do not
            // create two.
            _layer->stopAllActions();
            RUBEImageInfo* head = _layer->getInfoByName("head");
            if (head && head->sprite && head->sprite->getTag() == 1) {
                nextTask();
                break;
            }
            _layer->runAction(engine::Sequence::create(engine::DelayTime::create(kStarDelay),
                                                       engine::CallFunc::create([this] {
                                                           _layer->createRandomStar();
                                                           Star* star = _layer->getStar(kStar);
                                                           if (!star || !star->getFixture()) return;
                                                           setHint(star->getFixture()->GetBody()->GetPosition(),
                                                                   kHintAngle);
                                                           bounceHint();
                                                       })));
            break;
        }
        case ReachFinish: {
            RUBEImageInfo* ring = _layer ? _layer->getInfoByName("finishRing") : nullptr;
            if (ring && ring->sprite) {
                setHint(ring->sprite, kHintAngle);
                bounceHint();
            }
            break;
        }
    }
}

void TutorialLevelMediator::nextTask() {
    // The last task has no successor; it ends when the score notification calls finish(). The cast
    // relies on the enum's values being consecutive in lesson order.
    if (_task < ReachFinish) setCurrentTask(static_cast<Task>(_task + 1));
}

void TutorialLevelMediator::setText(const std::string& text) {
    if (!_bubble || !_bubbleText) return;
    const engine::Size size = _bubble->getContentSize();
    // The width limit and the text come first, because the rendered height depends on both. A
    // bubble 300 wide wraps its text at 280, and a text 60 high makes the bubble 80 high; the
    // width is kept.
    _bubbleText->setMaxWidth(size.width - kTextPadding);
    _bubbleText->setString(text);
    _bubble->setContentSize({size.width, _bubbleText->getRenderedSize().height + kTextPadding});
    engine::ui::LayoutHelper::doLayout(_bubble);
}

void TutorialLevelMediator::setHint(const Vec2& point, float angle) {
    if (!_hint) return;
    const float width = _gameArea && _gameArea->getParent() ? _gameArea->getParent()->getContentSize().width : 0.0f;
    _hint->stopAllActions();
    // The point is in the coordinates of the game area's parent. Its x is held within that node's
    // width, so with a width of 960 a point at 1010 puts the hint at 960; y is not limited.
    _hint->setPosition(Vec2{std::clamp(point.x, 0.0f, width), point.y});
    _hint->setRotation(angle);
    _hint->setVisible(true);
}

void TutorialLevelMediator::setHint(const b2Vec2& worldPoint, float angle) {
    if (!_layer || !_gameArea || !_gameArea->getParent()) return;
    // The layer's result is taken as a point in the game area and goes through scene coordinates
    // to reach the area's parent, whose space the other overload expects.
    const Vec2 inArea = _layer->worldToScreen(worldPoint);
    setHint(_gameArea->getParent()->convertToNodeSpace(_gameArea->convertToWorldSpace(inArea)), angle);
}

void TutorialLevelMediator::setHint(engine::Node* node, float angle) {
    if (!node || !node->getParent() || !_gameArea || !_gameArea->getParent()) return;
    const Vec2 world = node->getParent()->convertToWorldSpace(node->getPosition());
    setHint(_gameArea->getParent()->convertToNodeSpace(world), angle);
}

void TutorialLevelMediator::bounceHint() {
    if (!_hint) return;
    // The two moves cancel out, 30 up and 30 down, so the hint does not drift. This must follow
    // setHint(), which stops the former bounce; two at once would add up.
    _hint->runAction(engine::RepeatForever::create(
        engine::Sequence::create(engine::MoveBy::create(kBounceSeconds, Vec2{0.0f, kBounce}),
                                 engine::MoveBy::create(kBounceSeconds, Vec2{0.0f, -kBounce}))));
}

void TutorialLevelMediator::update(float) {
    if (!_layer || !_layer->getHero() || !_layer->getHero()->getBody()) return;
    b2Body* body = _layer->getHero()->getBody();
    if (_task == Swing) {
        const b2Vec2 velocity = body->GetLinearVelocity();
        // Position, direction and speed must hold in the same frame. Right of the line, a velocity
        // of (1.5, 1.5) has length 2.12 and passes, while (1.9, 0.5) has 1.96 and does not.
        if (body->GetPosition().x > kSwingX && velocity.y > 0.0f && velocity.Length() > kSwingSpeed) nextTask();
    } else if (_task == FlyToTarget) {
        Target* closest = _layer->getClosestTarget(body->GetPosition(), nullptr);
        // Passes as soon as the throw target is the one nearest to the hero, without waiting for
        // contact; entering the next task then pauses the level in mid-flight.
        if (closest && closest->getId() == kThrowTarget) nextTask();
    }
}

void TutorialLevelMediator::onControlTouch(int phase, const Vec2& world) {
    if (!_controlPanel) return;
    // The skip question stands: the practice level waits, and no touch reaches it.
    if (isAskingToSkip()) return;
    const auto type = static_cast<engine::ui::TouchEventType>(phase);
    if (type == engine::ui::TouchEventType::Began && _finished) {
        leave();
        return;
    }
    // The touch shoots the rope; the task asks for a drag as well, so it waits for one.
    if (type == engine::ui::TouchEventType::Began && _task == TouchAgain) {
        // The level has to run again before the joystick gets this same touch below.
        if (_layer) _layer->setPaused(false);
        if (_touchHint) _touchHint->setVisible(false);
        // Marks a touch that began in this task; a finger still down from an earlier one can drag
        // without completing it.
        _pushArmed = true;
    }
    // The joystick has to see the event before the push key is tested, since its handling is what
    // sets that key in the session's input.
    _joystick.touch(phase, world);
    // A drag within the touch that began in this task (the joystick made it a push) is what it teaches.
    if (type == engine::ui::TouchEventType::Moved && _task == TouchAgain && _pushArmed &&
        _session->getInput().isKeyPressed(InputFrame::KEY_PUSH))
        nextTask();
    if (type == engine::ui::TouchEventType::Ended || type == engine::ui::TouchEventType::Cancelled) {
        _pushArmed = false;
        if (_task == LetGo) {
            // Lifting the finger is the letting go: the rope is destroyed if the hero still hangs
            // on it, and the lesson moves on to the throw either way.
            if (_layer && _layer->getHero() && _layer->getHero()->isOnRope()) _layer->getHero()->destroyRope();
            if (_layer) _layer->setPaused(false);
            nextTask();
        }
    }
}
