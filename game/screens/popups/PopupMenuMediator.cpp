/*
 * Runs the life of a sliding popup: `loadContent` builds and retains the layout, `runAnimation`
 * starts a slide and schedules `finishAnimation`, and that step either enters the popup or removes
 * it from the facade. `_animating` allows one slide at a time, and `_waiting` keeps the latest
 * request made meanwhile. Each slide locks the main menu buttons at its start, and they are
 * unlocked by the finishing step or, if the popup is taken down mid-slide, by `onRemove`.
 */
#include "game/screens/popups/PopupMenuMediator.h"

#include <algorithm>

#include "engine/action/CallFunc.h"
#include "engine/action/DelayTime.h"
#include "engine/action/Sequence.h"
#include "engine/base/Values.h"
#include "engine/scene/Node.h"
#include "engine/ui/ActionTimeline.h"
#include "engine/ui/LayoutLoader.h"
#include "engine/ui/Widget.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/screens/ScreenNotes.h"
#include "game/util/Utils.h"

PopupMenuMediator::PopupMenuMediator(const std::string& name, const std::string& layoutFile)
    : Mediator(name), _layoutFile(layoutFile) {}

PopupMenuMediator::~PopupMenuMediator() {
    // Only reached with content when `onRemove` did not run, since that clears the pointer after
    // its own release.
    if (_content) _content->release();
}

engine::Node* PopupMenuMediator::findNode(engine::Node* root, const std::string& name) {
    return Utils::findNode(root, name);
}

bool PopupMenuMediator::isOutAnimation(const std::string& name) {
    return name == "LeftOut" || name == "RightOut";
}

engine::Node* PopupMenuMediator::loadContent() {
    // A repeated call hands back the same content, so it is retained once and the tap listener is
    // installed once.
    if (_content) return _content;
    _content = engine::ui::LayoutLoader::createNode(_layoutFile);
    if (!_content) _content = engine::Node::create();
    _content->retain();
    _panelBack = findNode(_content, "panelBack");
    if (auto* back = dynamic_cast<engine::ui::Widget*>(_panelBack)) {
        back->setTouchEnabled(true);
        back->addTouchEventListener([](engine::Ref*, engine::ui::TouchEventType type) {
            if (type == engine::ui::TouchEventType::Ended)
                Facade::getInstance()->sendNotification(ScreenNotes::kCloseAllPopupMenu);
        });
    }
    return _content;
}

void PopupMenuMediator::onRemove() {
    // The listener goes first, while the background node is still held by the content; after the
    // release below `_panelBack` could dangle.
    if (auto* back = dynamic_cast<engine::ui::Widget*>(_panelBack)) back->addTouchEventListener(nullptr);
    _panelBack = nullptr;
    if (_content) {
        _content->removeFromParentAndCleanup(true);
        _content->release();
        _content = nullptr;
    }
    // Taken down in the middle of a slide: the finishing step will never run, so unlock the menu here.
    if (_animating) {
        _animating = false;
        if (!Facade::getInstance()->isShuttingDown())
            Facade::getInstance()->sendNotification(ScreenNotes::kUnlockMainMenuButtons);
    }
}

void PopupMenuMediator::runAnimation(const std::string& name) {
    if (!_content) return;
    if (_animating) {
        // One slot, overwritten by each request: "LeftOut" and then "RightOut" asked for during an
        // entrance leaves just "RightOut" to play.
        _waiting = name;
        return;
    }
    _animating = true;
    _lastAnimation = name;
    Facade::getInstance()->sendNotification(ScreenNotes::kLockMainMenuButtons);
    _content->stopAllActions();
    // The menu stays locked only while the slide is seen: the finishing step comes when it ends.
    float seconds = kAnimationTime;
    if (engine::ui::ActionTimeline* timeline = engine::ui::LayoutLoader::createTimeline(_layoutFile)) {
        timeline->clearFrameEndCallFuncs();
        _content->runAction(timeline);
        if (timeline->isAnimationInfoExists(name)) {
            timeline->play(name, false);
            const auto [first, last] = timeline->getAnimationInfo(name);
            const float fps = timeline->getData().fps;
            // Frames 0 to 30 at 60 fps give 0.5 s; frames 0 to 120 would give 2 s and are cut to
            // 0.8 s. Without a timeline, the named animation or a positive fps the full 0.8 s
            // stands, so the finishing step still comes and the popup can still close.
            if (fps > 0.0f) seconds = std::clamp(static_cast<float>(last - first) / fps, 0.0f, kAnimationTime);
        }
    }
    // The callback runs after this call has returned, so it needs its own copy and not the
    // caller's reference.
    const std::string played = name;
    _content->runAction(engine::Sequence::create(engine::DelayTime::create(seconds),
                                                 engine::CallFunc::create([this, played]() {
                                                     finishAnimation(played);
                                                 })));
}

void PopupMenuMediator::finishAnimation(const std::string& name) {
    // Removing the mediator releases it: keep it alive to the end of this step.
    retain();
    // Cleared before the removal, so that `onRemove` does not send the unlock note too; it is sent
    // once, below.
    _animating = false;
    Facade* facade = Facade::getInstance();
    const bool leaving = isOutAnimation(name);
    if (leaving)
        facade->removeMediator(getName());
    else
        onEntered();
    facade->sendNotification(ScreenNotes::kUnlockMainMenuButtons);
    std::string waiting;
    // Emptied before the next slide starts, so the same request cannot play twice. After an
    // out-animation it is dropped, as the popup is already gone.
    waiting.swap(_waiting);
    if (!leaving && !waiting.empty()) runAnimation(waiting);
    release();
}

void PopupMenuMediator::onBackKey() {
    Facade::getInstance()->sendNotification(ScreenNotes::kCloseAllPopupMenu);
}

std::vector<const char*> PopupMenuMediator::listNotificationInterests() {
    return {ScreenNotes::kCloseAllPopupMenu, ScreenNotes::kClosePopupMenu, ScreenNotes::kKeyPress};
}

void PopupMenuMediator::handleNotification(Notification* notification) {
    const std::string name = notification->getName();
    if (name == ScreenNotes::kCloseAllPopupMenu) {
        runAnimation("RightOut");
    } else if (name == ScreenNotes::kClosePopupMenu) {
        auto* body = dynamic_cast<engine::Dictionary*>(notification->getBody());
        if (!body || !_content) return;
        auto* id = dynamic_cast<engine::Integer*>(body->objectForKey("popupId"));
        auto* animation = dynamic_cast<engine::String*>(body->objectForKey("animationName"));
        // The popup id is compared with the content's tag, so a note meant for another popup is
        // ignored.
        if (id && animation && id->getValue() == _content->getTag()) runAnimation(animation->getString());
    } else if (name == ScreenNotes::kKeyPress) {
        auto* key = dynamic_cast<engine::Integer*>(notification->getBody());
        if (key && key->getValue() == kBackKey) onBackKey();
    }
}

void PopupMenuMediator::addContentNode(engine::Node* node) {
    if (_content && node) _content->addChild(node);
}

void PopupMenuMediator::removeNode(engine::Node* node) {
    // Only direct children are removed; a node deeper in the layout or elsewhere is left alone.
    if (_content && node && node->getParent() == _content) _content->removeChild(node, true);
}

void PopupMenuMediator::removeNodeByTag(int tag) {
    if (_content) _content->removeChildByTag(tag, true);
}

void PopupMenuMediator::removeNodeByName(const std::string& name) {
    if (_content) _content->removeChildByName(name, true);
}
