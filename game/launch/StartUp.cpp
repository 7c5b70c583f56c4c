/*
 * Wires the game together in a single pass through the facade, which then carries the traffic
 * between its parts. Commands are bound to notification names first, proxies follow, and only then
 * is the main scene requested. Last, a keyboard listener turns each key press into a notification,
 * so screens can react to keys without knowing the input engine.
 */
#include "game/launch/StartUp.h"

#include "engine/app/Director.h"
#include "engine/base/Values.h"
#include "engine/event/EventDispatcher.h"
#include "engine/event/EventListenerKeyboard.h"
#include "game/core/Facade.h"
#include "game/launch/LaunchNotes.h"
#include "game/launch/RunConnectionMenu.h"
#include "game/launch/RunGameTutorial.h"
#include "game/launch/RunLevelScene.h"
#include "game/launch/RunReplayScene.h"
#include "game/launch/RunMainMenu.h"
#include "game/launch/RunMainScene.h"
#include "game/launch/RunMenuTutorial.h"
#include "game/launch/RunNextLevelScene.h"
#include "game/launch/RunPopupMenu.h"
#include "game/launch/ShowTryAgain.h"
#include "game/match/LevelDataProxy.h"
#include "game/online/FacebookProxy.h"
#include "game/online/OnlineCommands.h"
#include "game/online/OnlineNotes.h"
#include "game/online/SettingsProxy.h"
#include "game/online/UserDataProxy.h"
#include "game/platform/AdsProxy.h"
#include "game/platform/ResourcesProxy.h"
#include "game/screens/ScreenNotes.h"

namespace {
// The key listener's fixed priority.
constexpr int kKeyPriority = 1;
}  // namespace

// The order of the proxies matters: the settings file is loaded before downloads are installed and before the
// profile is read out of it.
void StartUp::execute(Notification*) {
    Facade* f = Facade::getInstance();
    // Binding the commands before the proxies means that a notification sent while a proxy
    // registers would already have its command.
    f->registerCommand(new RunMainScene(), LaunchNotes::kRunMainScene);
    f->registerCommand(new RunMainMenu(), ScreenNotes::kRunMainMenu);
    f->registerCommand(new RunConnectionMenu(), LaunchNotes::kRunConnectionMenu);
    f->registerCommand(new RunLevelScene(), ScreenNotes::kRunLevelScene);
    f->registerCommand(new RunReplayScene(), OnlineNotes::kRunReplayScene);
    f->registerCommand(new RunNextLevelScene(), LaunchNotes::kRunNextLevelScene);
    f->registerCommand(new RunPopupMenu(), ScreenNotes::kRunPopupMenu);
    f->registerCommand(new RunGameTutorial(), ScreenNotes::kRunGameTutorial);
    f->registerCommand(new RunMenuTutorial(), ScreenNotes::kRunMenuTutorial);
    registerOnlineCommands();
    f->registerCommand(new ShowTryAgain(), OnlineNotes::kServerTryAgain);

    f->registerProxy(new SettingsProxy());
    f->registerProxy(new ResourcesProxy());
    f->registerProxy(new UserDataProxy());
    // RunReplayScene looks this proxy up by name and does nothing when it is absent.
    f->registerProxy(new LevelDataProxy());
    f->registerProxy(new FacebookProxy());
    f->registerProxy(new AdsProxy());

    // Must stay below the registrations: the command that answers it is bound above, and the
    // proxies are there for whatever it builds.
    f->sendNotification(LaunchNotes::kRunMainScene);

    auto* keys = engine::EventListenerKeyboard::create();
    // The lambda captures nothing and fetches the facade at each press, so it does not depend on
    // this command staying alive.
    keys->onKeyPressed = [](engine::KeyCode key, engine::Event*) {
        Facade::getInstance()->sendNotification(ScreenNotes::kKeyPress, engine::Integer::create(static_cast<int>(key)));
    };
    // The listener is added with a priority and no scene node, so it is not tied to one screen.
    engine::Director::getInstance()->getEventDispatcher()->addEventListenerWithFixedPriority(keys,
                                                                                             kKeyPriority);
}
