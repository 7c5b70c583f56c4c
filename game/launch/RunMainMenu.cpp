#include "game/launch/RunMainMenu.h"

#include "game/core/Facade.h"
#include "game/launch/MainSceneMediator.h"
#include "game/screens/level/LevelMediator.h"
#include "game/screens/level/ReplayMediator.h"
#include "game/screens/menu/ConnectionMenuMediator.h"
#include "game/screens/menu/MainMenuMediator.h"

void RunMainMenu::execute(Notification*) {
    Facade* f = Facade::getInstance();
    for (const char* name : {LevelMediator::NAME(), ReplayMediator::NAME(), MainMenuMediator::NAME(),
                             ConnectionMenuMediator::NAME()})
        f->removeMediator(name);
    auto* menu = new MainMenuMediator();
    f->registerMediator(menu);
    if (auto* mainScene = dynamic_cast<MainSceneMediator*>(f->retrieveMediator(MainSceneMediator::NAME())))
        mainScene->addContentNode(menu->getContent());
}
