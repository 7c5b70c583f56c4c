/*
 * Rebuilds the whole screen layer from nothing: the mediators are dropped, the basic ones
 * registered again, and the first screen chosen from the settings. The order matters, because
 * views can be attached only once the main scene mediator is registered.
 */
#include "game/launch/RunMainScene.h"

#include "engine/scene/Node.h"
#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/online/OnlineNotes.h"
#include "game/online/Settings.h"
#include "game/online/SettingsProxy.h"
#include "game/screens/ScreenNotes.h"
#include "game/screens/menu/LoadingScreenMediator.h"
#include "game/screens/sound/SoundMediator.h"
#include "game/text/TextPreprocessorMediator.h"
#include "game/text/TextUtil.h"

void RunMainScene::execute(Notification*) {
    run();
}

void RunMainScene::run() {
    Facade* f = Facade::getInstance();
    f->removeAllMediators();
    TextUtil::getInstance();
    f->registerMediator(new TextPreprocessorMediator());
    auto* mainScene = new MainSceneMediator();
    f->registerMediator(mainScene);
    auto* curtain = new LoadingScreenMediator();
    f->registerMediator(curtain);
    if (engine::Node* view = curtain->getContent()) {
        mainScene->addContentNode(view);
        // Set after adding, because addContentNode puts the node at z-order 0.
        view->setLocalZOrder(LoadingScreenMediator::kZOrder);
    }
    f->registerMediator(new SoundMediator());

    auto* settings = dynamic_cast<SettingsProxy*>(f->retrieveProxy(SettingsProxy::NAME()));
    // A missing proxy or missing settings count as a tutorial not yet seen.
    if (settings && settings->getSettings() && settings->getSettings()->isTutorialSeen()) {
        f->sendNotification(ScreenNotes::kOpenMainMenu);
    } else {
        f->sendNotification(ScreenNotes::kOpenGameTutorial);
        f->sendNotification(ScreenNotes::kPlayGame);
    }
    // Sent on both paths, after the first screen has been asked for.
    f->sendNotification(OnlineNotes::kLoginUser);
}
