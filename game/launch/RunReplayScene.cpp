/*
 * Swaps the current screen for a replay of the run held by the level data proxy. The checks all
 * come before the first removal, so a request that cannot be met leaves the screen as it is.
 */
#include "game/launch/RunReplayScene.h"

#include "engine/base/Values.h"
#include "game/core/Facade.h"
#include "game/core/Notification.h"
#include "game/launch/MainSceneMediator.h"
#include "game/match/LevelDataProxy.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/level/ReplayMediator.h"
#include "game/screens/popups/PopupTable.h"

void RunReplayScene::execute(Notification* notification) {
    auto* body = dynamic_cast<engine::Dictionary*>(notification ? notification->getBody() : nullptr);
    Facade* f = Facade::getInstance();
    auto* levels = dynamic_cast<LevelDataProxy*>(f->retrieveProxy(LevelDataProxy::NAME()));
    if (!body || !body->get<engine::Integer>("level") || !levels) return;
    // The stored run must be of the level asked for: a body with level 5 while the proxy holds a
    // run of level 4 ends here.
    if (levels->getReplay().empty() || levels->getReplay().level != body->intForKey("level")) return;
    // The board the run was picked from goes with the menu at once (a popup sliding out of a screen that is
    // gone would never finish).
    for (const PopupEntry& popup : PopupTable::entries()) f->removeMediator(popup.mediator);
    // ReplayMediator is in the list too, so a replay already showing is taken down before the new
    // one registers.
    for (const char* name : {"MainMenuMediator", LevelMediator::NAME(), "ConnectionMenuMediator", ReplayMediator::NAME()})
        f->removeMediator(name);
    auto* replay = new ReplayMediator(levels->takeReplay());
    f->registerMediator(replay);
    if (auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME())))
        mainScene->addContentNode(replay->getContent());
    replay->start();
}
